// Streaming reader of one worksheet part: <sheetData><row><c><v>/<is> events
// become Rows handed to a callback one at a time.
#include <charconv>

#include "xlsx/cell_ref.h"
#include "xlsx/workbook.h"
#include "xlsx/xml_stream.h"

namespace xlsx {
namespace {

enum class CellType { kValue, kShared, kInline };

class RowHandler : public XmlHandler {
 public:
  RowHandler(const SharedStrings& strings, const std::function<bool(const Row&)>& fn)
      : strings_(strings), fn_(fn) {}

  void Start(std::string_view local, const char** attrs) override {
    if (local == "row") {
      const char* r = Attr(attrs, "r");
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
      if (col >= kMaxColumns) return Fail("too many columns");
      lastCol_ = col;
      const char* t = Attr(attrs, "t");
      std::string_view type = t ? t : "";
      type_ = type == "s" ? CellType::kShared : type == "inlineStr" ? CellType::kInline : CellType::kValue;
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
      ++phonetic_;
    } else if (local == "t" && inIs_ && phonetic_ == 0) {
      inT_ = true;
    }
  }

  void End(std::string_view local) override {
    if (local == "row" && inRow_) {
      CloseCell();
      inRow_ = false;
      row_.cells.resize(used_);
      if (!fn_(row_)) done_ = true;
    } else if (local == "c" && inCell_) {
      inCell_ = false;
      if (type_ == CellType::kShared) {
        int64_t idx = -1;
        if (!ParseInt(cell_->text, &idx) || idx < 0 || static_cast<uint64_t>(idx) >= strings_.size()) {
          return Fail("bad shared string index " + cell_->text);
        }
        cell_->text.assign(strings_.at(static_cast<size_t>(idx)));
      } else if (type_ == CellType::kInline) {
        cell_->text.swap(inline_);
        inline_.clear();
      }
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
  static bool ParseInt(std::string_view s, int64_t* out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size();
  }
  void Fail(std::string why) { failure = base::Err(std::move(why)); }
  void CloseCell() {
    inCell_ = inV_ = inIs_ = inT_ = false;
    cell_ = nullptr;
  }

  const SharedStrings& strings_;
  const std::function<bool(const Row&)>& fn_;
  Row row_;
  size_t used_ = 0;       // cells of row_ filled so far
  Cell* cell_ = nullptr;  // the open cell, in row_.cells
  std::string inline_;
  CellType type_ = CellType::kValue;
  int64_t lastRow_ = 0;
  int64_t lastCol_ = -1;
  bool inRow_ = false, inCell_ = false, inV_ = false, inIs_ = false, inT_ = false;
  int phonetic_ = 0;
  bool done_ = false;
};

class RowCounter : public XmlHandler {
 public:
  int64_t rows = 0;
  void Start(std::string_view local, const char**) override {
    if (local == "row") ++rows;
  }
  void End(std::string_view) override {}
};

}  // namespace

std::string_view Row::Text(uint32_t col) const {
  for (const Cell& c : cells) {
    if (c.col == col) return c.text;
  }
  return {};
}

base::Status Worksheet::ForEachRow(const std::function<bool(const Row&)>& fn) const {
  auto strings = strings_->Get();
  if (!strings.ok()) return base::Err(strings.error());
  RowHandler h(**strings, fn);
  return ParsePart(*pkg_, part_, h);
}

base::Result<int64_t> Worksheet::StoredRowCount() const {
  RowCounter h;
  base::Status st = ParsePart(*pkg_, part_, h);
  if (!st.ok()) return base::Err(st.error());
  return h.rows;
}

base::Result<Row> Worksheet::HeaderRow() const {
  Row first;
  first.number = 1;
  base::Status st = ForEachRow([&](const Row& r) {
    if (r.number == 1) first = r;
    return false;
  });
  if (!st.ok()) return base::Err(st.error());
  return first;
}

}  // namespace xlsx
