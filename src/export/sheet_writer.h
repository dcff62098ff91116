// Writing a workbook row by row with libxlsxwriter in its constant-memory
// mode: each row goes to a temporary file as soon as the next one starts, so
// memory stays flat however many rows are written. Every cell is written as
// text, so numbers and codes keep their exact characters. One writer per
// thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace exporting {

class SheetWriter {
 public:
  // Creates the workbook file `path` (ASCII path; its temporary files go
  // beside it in `tmpDir`). Check status() before writing.
  SheetWriter(const std::string& path, const std::string& tmpDir);
  ~SheetWriter();
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  const base::Status& status() const { return status_; }

  // Starts a new sheet (the rows of the previous one are final) with a bold
  // header row; `widths` are column widths in characters, one per header.
  // The columns in `textColumns` (from 0, among those `widths` sizes) are
  // formatted as text, so that what
  // a user types there later stays text: an 18-digit code typed into a
  // number column keeps only 15 digits, a telephone number its leading 0.
  base::Status AddSheet(const std::string& name, const std::vector<std::string>& header,
                        const std::vector<double>& widths = {}, const std::vector<size_t>& textColumns = {});
  // Appends one row of texts to the current sheet. An error (kind
  // kInvalidInput) for a text longer than a cell holds (32767 characters) or
  // a row past the last one a sheet has (1048576).
  base::Status AddRow(const std::vector<std::string_view>& cells);

  // Writes the package to the file. Error when it could not be written.
  base::Status Close();

  // Rows written to the current sheet, header included.
  uint32_t rows() const { return row_; }

 private:
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* text_ = nullptr;
  std::string tmpDir_;
  uint32_t row_ = 0;
  base::Status status_;
};

// Writes a workbook under export/ through `fill` and gives it its dated name
// from `stem` (out_files.h). Returns the file name; on failure nothing is
// left behind.
base::Result<std::string> WriteWorkbook(const std::string& stem,
                                        const std::function<base::Status(SheetWriter&)>& fill);

}  // namespace exporting
