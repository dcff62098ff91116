// Streaming reader of one worksheet part: <sheetData><row><c><v>/<is> events
// become Rows handed to a callback one at a time.
#include <charconv>

#include "base/civil_date.h"
#include "xlsx/cell_ref.h"
#include "xlsx/workbook.h"
#include "xlsx/xml_stream.h"

namespace xlsx {
namespace {

// Decides what becomes of a cell's text when the cell ends. kValue takes in every t attribute not
// named here, so booleans, formula results and error values keep their stored text.
enum class CellType { kValue, kShared, kInline, kDate };

// The date text of a number cell shown as a date ("43552" -> "2019-03-28"),
// left as it is when it is no serial day number.
void NumberToDate(std::string& text, bool date1904) {
  double serial = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), serial);
  // The whole text must be a number: "12abc" parses as 12 but leaves a rest, and so stays as it
  // was.
  if (ec != std::errc() || p != text.data() + text.size()) return;
  if (auto d = base::DateOfSerialDay(serial, date1904)) text = base::IsoDateText(*d);
}

// A cell of type "d" holds an ISO 8601 date or date-time; its date part.
void IsoToDate(std::string& text) {
  auto digits = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  // The length test comes first, since `digits` indexes the text without a bounds check. The shape
  // alone decides: "2025-12-31T00:00:00" is cut to its first ten characters, while any other form
  // is left whole.
  if (text.size() >= 10 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2) &&
      (text.size() == 10 || text[10] == 'T')) {
    text.resize(10);
  }
}

// Builds one Row at a time from XML events. Start opens a cell and picks its type, Text collects
// characters, and End turns them into the final text and hands the finished row to the callback.
// The same Row is reused throughout, so a callback that wants to keep it must copy it.
class RowHandler : public XmlHandler {
 public:
  // The strings, the styles and the callback are held by reference and must outlive the handler.
  RowHandler(const SharedStrings& strings, const DateStyles& dates, bool date1904,
             const std::function<bool(const Row&)>& fn)
      : strings_(strings), dates_(dates), date1904_(date1904), fn_(fn) {}

  void Start(std::string_view local, const char** attrs) override {
    if (local == "row") {
      const char* r = Attr(attrs, "r");
      // A row without a number follows the previous one: after row 7 it becomes 8, and the first
      // row becomes 1.
      int64_t number = lastRow_ + 1;
      if (r && !ParseInt(r, &number)) return Fail("bad row number");
      if (number < 1) return Fail("bad row number");
      row_.number = lastRow_ = number;
      used_ = 0;    // the cells of the last row are reused, their buffers kept
      CloseCell();  // a <row> nested in a cell ends that cell unfinished
      lastCol_ = -1;
      inRow_ = true;
    } else if (local == "c" && inRow_) {
      const char* r = Attr(attrs, "r");
      int64_t col = lastCol_ + 1;
      if (r) {
        auto c = ColumnIndex(r);
        if (!c) return Fail(std::string("bad cell reference ") + r);
        col = *c;
      }
      // Cells without a reference count up from their neighbour, so the limit is needed here too
      // and not just in the reference lookup.
      if (col >= kMaxColumns) return Fail("too many columns");
      lastCol_ = col;
      const char* t = Attr(attrs, "t");
      std::string_view type = t ? t : "";
      type_ = type == "s"           ? CellType::kShared
              : type == "inlineStr" ? CellType::kInline
              : type == "d"         ? CellType::kDate
                                    : CellType::kValue;
      // A number (no type, or "n") whose style shows it as a date.
      dateNumber_ = false;
      if (type.empty() || type == "n") {
        int64_t style = 0;
        const char* st = Attr(attrs, "s");
        // A style that is malformed or outside the table is no error; the cell just stays a
        // number.
        if (st && ParseInt(st, &style) && style >= 0 && static_cast<uint64_t>(style) < dates_.size()) {
          dateNumber_ = dates_[static_cast<size_t>(style)];
        }
      }
      // Growing the vector may move its cells, so the pointer is taken only afterwards.
      if (used_ == row_.cells.size()) row_.cells.emplace_back();
      cell_ = &row_.cells[used_];
      cell_->col = static_cast<uint32_t>(col);
      cell_->text.clear();
      inline_.clear();
      inCell_ = true;
    } else if (!inCell_) {
      return;
    } else if (local == "v") {
      inV_ = true;
    } else if (local == "is") {
      inIs_ = true;
    } else if (local == "rPh") {
      // A depth rather than a flag, so text stays excluded until the outermost phonetic run has
      // ended.
      ++phonetic_;
    } else if (local == "t" && inIs_ && phonetic_ == 0) {
      inT_ = true;
    }
  }

  void End(std::string_view local) override {
    if (local == "row" && inRow_) {
      CloseCell();
      inRow_ = false;
      // Drops what a wider row left behind: after A, B, D, a row with A alone has used_ at 1 and
      // is cut from three cells to one.
      row_.cells.resize(used_);
      if (!fn_(row_)) done_ = true;
    } else if (local == "c" && inCell_) {
      inCell_ = false;
      if (type_ == CellType::kShared) {
        int64_t idx = -1;
        // SharedStrings::at does not check its index, so a negative, missing or too large one has
        // to be stopped here.
        if (!ParseInt(cell_->text, &idx) || idx < 0 || static_cast<uint64_t>(idx) >= strings_.size()) {
          return Fail("bad shared string index " + cell_->text);
        }
        cell_->text.assign(strings_.at(static_cast<size_t>(idx)));
      } else if (type_ == CellType::kInline) {
        cell_->text.swap(inline_);
        inline_.clear();
      } else if (type_ == CellType::kDate) {
        IsoToDate(cell_->text);
      } else if (dateNumber_) {
        NumberToDate(cell_->text, date1904_);
      }
      // A cell counts only once it has ended, so the slot of an unfinished one is taken by the
      // next cell.
      ++used_;
    } else if (local == "v") {
      inV_ = false;
    } else if (local == "is") {
      inIs_ = false;
    } else if (local == "rPh") {
      --phonetic_;
    } else if (local == "t") {
      inT_ = false;
    }
  }

  // Characters may arrive in several pieces, and an inline string may have several runs, so text
  // is appended and never assigned.
  void Text(std::string_view text) override {
    if (inV_) {
      // For an inline-string cell a stray <v> does not count.
      if (type_ != CellType::kInline) cell_->text.append(text);
    } else if (inT_) {
      inline_.append(text);
    }
  }

  bool Done() const override { return done_; }

 private:
  // Accepts only a complete decimal number that fits: an empty text, "12a" and an overflow all
  // fail. `*out` may already be changed on failure, so it is to be used only after true.
  static bool ParseInt(std::string_view s, int64_t* out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size();
  }
  // Records the error but cannot end the calling method, which therefore returns at once.
  void Fail(std::string why) { failure = base::Err(std::move(why)); }
  void CloseCell() {
    inCell_ = inV_ = inIs_ = inT_ = false;
    cell_ = nullptr;
  }

  const SharedStrings& strings_;
  const DateStyles& dates_;
  const bool date1904_;
  const std::function<bool(const Row&)>& fn_;
  Row row_;
  size_t used_ = 0;       // cells of row_ filled so far
  Cell* cell_ = nullptr;  // the open cell, in row_.cells
  std::string inline_;
  CellType type_ = CellType::kValue;
  bool dateNumber_ = false;
  int64_t lastRow_ = 0;
  int64_t lastCol_ = -1;
  bool inRow_ = false, inCell_ = false, inV_ = false, inIs_ = false, inT_ = false;
  int phonetic_ = 0;
  bool done_ = false;
};

class RowCounter : public XmlHandler {
 public:
  // Counts opening tags only, so empty rows count as well and cells are never looked at.
  int64_t rows = 0;
  void Start(std::string_view local, const char**) override {
    if (local == "row") ++rows;
  }
  void End(std::string_view) override {}
};

}  // namespace

// With two cells in one column the first wins. The view points into the row, so one taken inside a
// ForEachRow callback must not be kept after it.
std::string_view Row::Text(uint32_t col) const {
  for (const Cell& c : cells) {
    if (c.col == col) return c.text;
  }
  return {};
}

base::Status Worksheet::ForEachRow(const std::function<bool(const Row&)>& fn) const {
  // The shared strings are loaded before the sheet is parsed, so an error in them fails the call
  // even for a sheet that uses none.
  auto strings = strings_->Get();
  if (!strings.ok()) return base::Err(strings.error());
  RowHandler h(**strings, *dates_, date1904_, fn);
  return ParsePart(*pkg_, part_, h);
}

base::Result<int64_t> Worksheet::StoredRowCount() const {
  RowCounter h;
  // Parses the part without the shared strings, so counting works even when those cannot be read.
  base::Status st = ParsePart(*pkg_, part_, h);
  if (!st.ok()) return base::Err(st.error());
  return h.rows;
}

base::Result<std::vector<Row>> Worksheet::FirstRows(int64_t lastNumber) const {
  std::vector<Row> rows;
  base::Status st = ForEachRow([&](const Row& r) {
    // Stops at the first higher number. With rows 1, 2 and 7 and a limit of 3, two rows return and
    // the rest of the sheet is not parsed into rows.
    if (r.number > lastNumber) return false;
    rows.push_back(r);
    return true;
  });
  if (!st.ok()) return base::Err(st.error());
  return rows;
}

}  // namespace xlsx
