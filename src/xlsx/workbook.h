// An .xlsx workbook read from memory: its sheets in the workbook's own order
// (xl/workbook.xml with its relationships), its shared strings and which of
// its cell styles show dates. Sheets are
// streamed, never held whole, so memory stays flat whatever their size.
// A Workbook and its Worksheets are used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "xlsx/styles.h"
#include "xlsx/zip_package.h"

namespace xlsx {

// The shared strings of a workbook, packed into one buffer with the end
// offset of each string.
class SharedStrings {
 public:
  size_t size() const { return ends_.size(); }
  // REQUIRES: i < size()
  std::string_view at(size_t i) const {
    size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(begin, ends_[i] - begin);
  }
  // False when the strings together would pass 4 GiB.
  bool Add(std::string_view s) {
    if (chars_.size() + s.size() > UINT32_MAX) return false;
    chars_.append(s);
    ends_.push_back(static_cast<uint32_t>(chars_.size()));
    return true;
  }
  // Room for `chars` bytes of text and `count` strings (capacity only: pages
  // that are never written cost no memory).
  void Reserve(size_t chars, size_t count) {
    chars_.reserve(chars);
    ends_.reserve(count);
  }

 private:
  std::string chars_;
  std::vector<uint32_t> ends_;
};

// The shared strings part of a workbook, read when a sheet first needs it.
class SharedStringsPart {
 public:
  // The strings, read on the first call; error when the part is damaged,
  // malformed or over a limit (the same error on every later call).
  base::Result<const SharedStrings*> Get();

 private:
  friend class Workbook;
  Package* pkg_ = nullptr;
  std::string part_;  // empty: the workbook has no shared strings
  bool read_ = false;
  base::Status status_;
  SharedStrings strings_;
};

struct Cell {
  uint32_t col = 0;  // 0 for "A"
  std::string text;  // by the cell text rule
};

struct Row {
  int64_t number = 0;  // the row's own number, from 1
  std::vector<Cell> cells;
  // Text of the cell in column `col`; empty when the row stores no such cell.
  std::string_view Text(uint32_t col) const;
};

class Worksheet {
 public:
  const std::string& name() const { return name_; }
  const std::string& part() const { return part_; }

  // Calls `fn` for every row the sheet stores, in file order, until `fn`
  // returns false. Cells carry their text by the cell text rule: a shared
  // string's plain text, an inline string's text, the date of a number whose
  // style shows a date (or of a date cell) as "2019-03-28" in the workbook's
  // date system, else the stored value text.
  // Error when the part is damaged, malformed or over a limit.
  base::Status ForEachRow(const std::function<bool(const Row&)>& fn) const;

  // Number of rows stored in the sheet (empty rows included), by one pass.
  base::Result<int64_t> StoredRowCount() const;

  // The stored rows numbered up to `lastNumber`, in file order (the rows
  // above a header, and the header). Error as for ForEachRow.
  base::Result<std::vector<Row>> FirstRows(int64_t lastNumber) const;

 private:
  friend class Workbook;
  Package* pkg_ = nullptr;
  SharedStringsPart* strings_ = nullptr;
  const DateStyles* dates_ = nullptr;
  bool date1904_ = false;
  std::string name_;
  std::string part_;
};

class Workbook {
 public:
  // Reads the package in `bytes` (which must outlive the workbook), its sheet
  // list, date system and cell styles; the shared strings are read when a sheet's rows are first
  // read. Error when it is no .xlsx workbook.
  static base::Result<std::unique_ptr<Workbook>> Open(std::string_view bytes, PackageLimits limits = {});
  // A temporary string would be gone before the workbook is read.
  static base::Result<std::unique_ptr<Workbook>> Open(std::string&& bytes,
                                                      PackageLimits limits = {}) = delete;

  size_t SheetCount() const { return sheets_.size(); }
  // REQUIRES: i < SheetCount()
  const Worksheet& Sheet(size_t i) const { return sheets_[i]; }

 private:
  Workbook() = default;
  std::unique_ptr<Package> pkg_;
  std::unique_ptr<SharedStringsPart> strings_;
  DateStyles dates_;
  std::vector<Worksheet> sheets_;
};

}  // namespace xlsx
