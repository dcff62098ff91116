/*
 * Drives a libxlsxwriter workbook through a fixed order: construct, AddSheet, AddRow for each
 * record, Close. A workbook that could not be created leaves its error in status_, which the later
 * calls return without touching the library. row_ is both the index of the next row to write and
 * the count that rows() gives. WriteWorkbook runs this order on a work file and hands it to
 * Publish only when filling and closing both succeeded.
 */
#include "export/sheet_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

#include "export/out_files.h"

namespace exporting {

SheetWriter::SheetWriter(const std::string& path, const std::string& tmpDir) : tmpDir_(tmpDir) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpDir_.data();
  book_ = workbook_new_opt(path.c_str(), &options);
  if (book_ == nullptr) {
    status_ = base::Err("cannot create workbook " + path, base::ErrorKind::kIo);
    return;
  }
  bold_ = workbook_add_format(book_);
  format_set_bold(bold_);
  text_ = workbook_add_format(book_);
  format_set_num_format_index(text_, 49);  // the built-in "@": text
}

SheetWriter::~SheetWriter() {
  // The book is still open here when Close() was not called, for instance because `fill` threw;
  // workbook_close is also what frees it.
  if (book_ != nullptr) {
    // Not closed: the package is written and then left for the caller to remove.
    workbook_close(book_);
  }
}

base::Status SheetWriter::AddSheet(const std::string& name, const std::vector<std::string>& header,
                                   const std::vector<double>& widths,
                                   const std::vector<size_t>& textColumns) {
  if (!status_.ok()) return status_;
  sheet_ = workbook_add_worksheet(book_, name.c_str());
  if (sheet_ == nullptr) return base::Err("cannot add sheet " + name);
  // With widths {12, 20} and textColumns {1}, column 0 gets width 12 and no format, column 1 width
  // 20 and text_.
  for (size_t i = 0; i < widths.size(); ++i) {
    const bool text = std::find(textColumns.begin(), textColumns.end(), i) != textColumns.end();
    worksheet_set_column(sheet_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), widths[i],
                         text ? text_ : nullptr);
  }
  row_ = 0;
  for (size_t i = 0; i < header.size(); ++i) {
    if (worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(i), header[i].c_str(), bold_) !=
        LXW_NO_ERROR) {
      return base::Err("cannot write header " + header[i]);
    }
  }
  row_ = 1;
  return base::Status::Ok();
}

base::Status SheetWriter::AddRow(const std::vector<std::string_view>& cells) {
  if (!status_.ok()) return status_;
  if (sheet_ == nullptr) return base::Err("no sheet");
  // row_ counts from 0, so the last index allowed is 1048575; with the header in row 0 a sheet
  // takes 1048575 records.
  if (row_ >= LXW_ROW_MAX) {
    return base::Err("记录超过Excel工作表的最大行数" + std::to_string(LXW_ROW_MAX),
                     base::ErrorKind::kInvalidInput);
  }
  std::string cell;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;  // an absent cell reads back as empty text
    cell.assign(cells[i]);           // the library wants it terminated
    const lxw_error e =
        worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(i), cell.c_str(), nullptr);
    if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
      // Both numbers are shown from 1, as Excel counts: row_ 4 and i 2 give row 5, column 3.
      return base::Err("第" + std::to_string(row_ + 1) + "行第" + std::to_string(i + 1) +
                           "列的内容超过32767个字符，Excel无法保存",
                       base::ErrorKind::kInvalidInput);
    }
    if (e != LXW_NO_ERROR) return base::Err(std::string("write cell: ") + lxw_strerror(e));
  }
  ++row_;
  return base::Status::Ok();
}

base::Status SheetWriter::Close() {
  if (book_ == nullptr) return status_;
  const lxw_error e = workbook_close(book_);
  // The library frees the workbook even when closing fails, so the pointer is cleared before any
  // return; otherwise the destructor would free it again.
  book_ = nullptr;
  if (!status_.ok()) return status_;
  if (e != LXW_NO_ERROR)
    return base::Err(std::string("write workbook: ") + lxw_strerror(e), base::ErrorKind::kIo);
  return base::Status::Ok();
}

base::Result<std::string> WriteWorkbook(const std::string& stem,
                                        const std::function<base::Status(SheetWriter&)>& fill) {
  if (auto st = EnsureDir(kExportDir); !st.ok()) return st.failure();
  const std::string work = WorkPath(kExportDir, "xlsx");
  base::Status st;
  {
    SheetWriter out(work, kExportDir);
    st = out.status();
    if (st.ok()) st = fill(out);
    // Closed even after a failed fill, which releases the file before it is removed below; the
    // first error is the one kept.
    base::Status closed = out.Close();
    if (st.ok()) st = closed;
  }
  if (!st.ok()) {
    std::remove(work.c_str());
    return st.failure();
  }
  return Publish(work, kExportDir, stem, "xlsx");
}

}  // namespace exporting
