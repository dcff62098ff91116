/*
 * Turns the rows of a worksheet into inspector or merchant records and hands them one at a time to
 * the caller's sink. Both row readers go through ParseRows, which fills the text fields from a
 * table of header keys and then lets a small functor interpret the one column that is not plain
 * text. A single record object is reused for the whole sheet, while a ParseCount gathers the
 * totals and a limited list of row notes. The two count lines are logged separately, from a
 * finished ParseCount.
 */
#include "import/parse.h"

#include "store/identity.h"

#include <optional>

#include "log/log.h"
#include "xlsx/cell_ref.h"

namespace import {
namespace {

// Pairs a key of the head map with the string member it fills, so that one loop in ParseRows
// serves both record types.
template <class T>
struct Field {
  const char* key;
  std::string T::*member;
};

// 组长 has no entry here because it fills a bool, not a string; LeaderReader handles it.
const Field<store::Inspector> kInspectorFields[] = {
    {"序号", &store::Inspector::Seq},
    {"执法证件编号", &store::Inspector::Number},
    {"单位名称", &store::Inspector::Dept},
    {"姓名", &store::Inspector::Name},
    {"性别", &store::Inspector::Gender},
    {"编制性质", &store::Inspector::StaffType},
    {"职务", &store::Inspector::Rank},
    {"单位电话", &store::Inspector::Phone},
    {"执法类别", &store::Inspector::Category},
    {"执法类别1", &store::Inspector::Category1},
    {"执法类型", &store::Inspector::EnforcementType},
    {"有效期", &store::Inspector::Validity},
};

// 风险 has no entry here because its text must first be mapped to a class; RiskReader does that.
const Field<store::Merchant> kMerchantFields[] = {
    {"序号", &store::Merchant::Seq},
    {"所属地区", &store::Merchant::Area},
    {"组织机构代码", &store::Merchant::Number},
    {"名称", &store::Merchant::Name},
    {"法人", &store::Merchant::LegalPerson},
    {"地址", &store::Merchant::Address},
    {"电话", &store::Merchant::Phone},
};

// Notes beyond kMaxRowNotes are counted but not kept: with 23 noted rows, `notes` holds the first
// 20 and `moreNotes` is 3.
void Note(ParseCount& n, int64_t row, std::string_view what) {
  if (n.notes.size() < kMaxRowNotes) {
    n.notes.push_back("第" + std::to_string(row) + "行：" + std::string(what));
  } else {
    ++n.moreNotes;
  }
}

std::optional<uint32_t> ColumnOf(const HeadMap& head, const char* key) {
  auto it = head.find(key);
  if (it == head.end()) return std::nullopt;
  return xlsx::ColumnIndex(it->second);
}

// Reads the 组长 column into IsLeader; unreadable cells are noted.
class LeaderReader {
 public:
  explicit LeaderReader(const HeadMap& head) : col_(ColumnOf(head, "组长")) {}
  bool present() const { return col_.has_value(); }
  void operator()(store::Inspector& rec, const xlsx::Row& row, ParseCount& n) const {
    // Reset first, since the same record object serves row after row and would otherwise carry an
    // earlier row's mark.
    rec.IsLeader = false;
    if (!col_) return;
    const std::string_view text = row.Text(*col_);
    switch (ReadLeaderMark(text)) {
      case LeaderMark::kYes:
        rec.IsLeader = true;
        break;
      case LeaderMark::kNo:
        break;
      // The row is still imported, as not a leader; the note quotes the cell's text untrimmed.
      case LeaderMark::kUnreadable:
        ++n.leaderUnreadable;
        Note(n, row.number, "组长“" + std::string(text) + "”无法识别，按“否”导入");
        break;
    }
  }

 private:
  std::optional<uint32_t> col_;
};

// Reads the 风险 column into RiskClass; cells naming no class are noted and
// leave the entity unclassed.
class RiskReader {
 public:
  explicit RiskReader(const HeadMap& head) : col_(ColumnOf(head, "风险")) {}
  bool present() const { return col_.has_value(); }
  void operator()(store::Merchant& rec, const xlsx::Row& row, ParseCount& n) const {
    rec.RiskClass.clear();
    if (!col_) return;
    const std::string_view text = row.Text(*col_);
    // An empty cell or 未分类 also lands here: the optional then holds an empty string, so the row
    // stays unclassed without being counted as unreadable.
    if (auto cls = ReadRiskClass(text)) {
      rec.RiskClass = std::move(*cls);
      return;
    }
    ++n.riskUnreadable;
    Note(n, row.number, "信用风险等级“" + std::string(text) + "”无法识别，按未分类导入");
  }

 private:
  std::optional<uint32_t> col_;
};

// Streams the data rows of `sheet` into records of type T; `extra` reads what
// is not a text field. A code (`Number`) stored as a number in exponent form
// is kept as the cell's text and noted.
template <class T, size_t N, class Extra>
base::Result<ParseCount> ParseRows(const xlsx::Worksheet& sheet, const SheetHead& head,
                                   const Field<T> (&fields)[N], bool keepEmptyNames, const char* nameLabel,
                                   const Extra& extra, const Sink<T>& sink) {
  // Column of each field, or nullopt when its key has no column.
  std::optional<uint32_t> cols[N];
  // Columns are resolved once for the sheet, so a row costs no map lookups.
  for (size_t i = 0; i < N; ++i) cols[i] = ColumnOf(head.map, fields[i].key);
  ParseCount n;
  const std::string noName = std::string(nameLabel) + "为空，未导入";
  // The row callback can only return a bool, so the sink's error is kept out here and turned into
  // the result after the loop.
  base::Status sinkStatus;
  T rec;
  base::Status st = sheet.ForEachRow([&](const xlsx::Row& row) {
    ++n.storedRows;
    if (row.number <= head.row) {
      ++n.headRows;
      return true;
    }
    // A head row of 0 stands for a sheet without a header: its rows count as stored, but none
    // becomes a record.
    if (head.row == 0) return true;
    bool blank = true;
    for (const xlsx::Cell& c : row.cells) blank = blank && c.text.empty();
    if (blank) return true;
    for (size_t i = 0; i < N; ++i) {
      std::string& f = rec.*(fields[i].member);
      if (cols[i]) {
        // Assigning into the existing string can reuse its buffer, including one the sink swapped
        // in.
        f.assign(row.Text(*cols[i]));
      } else {
        f.clear();
      }
    }
    // Checked before the name, so an overlong row gets this one note even if its name is empty,
    // and it is dropped for merchants too.
    if (const std::string field = store::OverlongField(rec); !field.empty()) {
      ++n.skipped;
      Note(n, row.number, field + "超过" + std::to_string(store::kMaxFieldChars) + "字，未导入");
      return true;
    }
    if (rec.Name.empty()) {
      ++n.skipped;
      Note(n, row.number, noName);
      // With keepEmptyNames the row goes on to the sink and counts twice: three named merchants
      // and one without a name give skipped 1 and records 4. The sink must therefore accept an
      // empty Name.
      if (!keepEmptyNames) return true;
    } else {
      extra(rec, row, n);
      if (IsCodeStoredAsFloat(rec.Number)) {
        ++n.numberAsFloat;
        Note(n, row.number, std::string(CodeLabel<T>()) + "“" + rec.Number + "”是按数字保存的，末几位已丢失");
      }
    }
    // Only a record the sink accepted is counted; returning false ends the pass at the failing
    // row.
    sinkStatus = sink(rec);
    if (!sinkStatus.ok()) return false;
    ++n.records;
    return true;
  });
  if (!st.ok()) return base::Err(st.error());
  if (!sinkStatus.ok()) return base::Err(sinkStatus.error());
  // The number of stored rows is known only once the sheet has streamed by;
  // a separate counting pass would cost as much as the parse itself.
  return n;
}

constexpr const char* kInspectorPrepare = "准备解析{}条执法人员数据";
constexpr const char* kInspectorDone = "成功解析{}条执法人员数据";
constexpr const char* kMerchantPrepare = "准备解析{}条商户数据";
constexpr const char* kMerchantDone = "成功解析{}条企业信息";

// The first figure still includes blank and skipped rows: 10 stored rows, 2 of them up to the
// header, are announced as 8. The messages arrive as variables, hence fmt::runtime, and each needs
// exactly one placeholder.
void LogCount(const ParseCount& n, const char* prepareMsg, const char* doneMsg) {
  // The rows below the header (-1 for an empty sheet, as for one without a header).
  logging::Infof(fmt::runtime(prepareMsg), n.storedRows - (n.headRows > 0 ? n.headRows : 1));
  logging::Infof(fmt::runtime(doneMsg), n.records);
}

// `at` must lie inside `s`. `*len` is written only when a space is found, as its length in bytes.
bool IsSpaceAt(std::string_view s, size_t at, size_t* len) {
  const char c = s[at];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return *len = 1, true;
  if (s.substr(at, 3) == "\xE3\x80\x80") return *len = 3, true;  // U+3000, the full-width space
  return false;
}

}  // namespace

namespace {

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view TrimmedCell(std::string_view text) {
  size_t len = 0;
  while (!text.empty() && IsSpaceAt(text, 0, &len)) text.remove_prefix(len);
  // Trailing spaces: the full-width one ends in 0x80, which no ASCII space does.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    if (IsSpaceAt(text, text.size() - 1, &len) && len == 1) {
      text.remove_suffix(1);
      // The length check matters: in "1 ab" the third byte from the end is an ASCII space, and
      // without the check " ab" would be cut off as if it were one full-width space.
      trimmed = true;
    } else if (text.size() >= 3 && IsSpaceAt(text, text.size() - 3, &len) && len == 3) {
      text.remove_suffix(3);
      trimmed = true;
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> ReadRiskClass(std::string_view text) {
  text = TrimmedCell(text);
  // Matching is exact, so both letter cases are listed, and a form that is not in the table, such
  // as a full-width Ａ, is unreadable.
  static const std::pair<std::string_view, const char*> kForms[] = {
      {"", ""},          {"未分类", ""},  {"A", "A"},  {"a", "A"},  {"B", "B"},      {"b", "B"},
      {"C", "C"},        {"c", "C"},      {"D", "D"},  {"d", "D"},  {"低风险", "A"}, {"一般风险", "B"},
      {"较高风险", "C"}, {"高风险", "D"}, {"甲", "A"}, {"乙", "B"}, {"丙", "C"},     {"丁", "D"},
  };
  for (const auto& [form, cls] : kForms) {
    if (text == form) return std::string(cls);
  }
  return std::nullopt;
}

LeaderMark ReadLeaderMark(std::string_view text) {
  text = TrimmedCell(text);
  std::string lower(text);
  // Only ASCII letters change. The bytes of 是 or √ in UTF-8 are all above that range and pass
  // through intact.
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.empty()) return LeaderMark::kNo;
  for (const char* yes : {"是", "√", "y", "1", "true"}) {
    if (lower == yes) return LeaderMark::kYes;
  }
  for (const char* no : {"否", "×", "n", "0", "false"}) {
    if (lower == no) return LeaderMark::kNo;
  }
  return LeaderMark::kUnreadable;
}

bool IsCodeStoredAsFloat(std::string_view text) {
  // digits, an optional fraction, then E or e, an optional sign and digits
  size_t at = 0;
  // Moves `at` past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > from;
  };
  if (!digits()) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  // A code of plain digits ends here and is not a float. For "9.13201000002235E+017", `at` now
  // stands on the E.
  if (at == text.size() || (text[at] != 'E' && text[at] != 'e')) return false;
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // The exponent must have digits and end the text, so "1E" and "1E5X" are both refused.
  return digits() && at == text.size();
}

base::Result<ParseCount> ReadInspectorRows(const xlsx::Worksheet& sheet, const SheetHead& head,
                                           const Sink<store::Inspector>& sink) {
  const LeaderReader leader(head.map);
  auto n = ParseRows(sheet, head, kInspectorFields, false, "姓名", leader, sink);
  // ParseRows knows nothing of the 组长 column, so its presence is added here, and only when there
  // is a count to add it to.
  if (n.ok()) n->leaderColumn = leader.present();
  return n;
}

base::Result<ParseCount> ReadMerchantRows(const xlsx::Worksheet& sheet, const SheetHead& head,
                                          const Sink<store::Merchant>& sink) {
  const RiskReader risk(head.map);
  // Merchants without a name are passed on (true), unlike inspectors.
  auto n = ParseRows(sheet, head, kMerchantFields, true, "企业名称", risk, sink);
  if (n.ok()) n->riskColumn = risk.present();
  return n;
}

void LogParsedInspectors(const ParseCount& n) { LogCount(n, kInspectorPrepare, kInspectorDone); }
void LogParsedMerchants(const ParseCount& n) { LogCount(n, kMerchantPrepare, kMerchantDone); }

}  // namespace import
