#include "import/head_map.h"

#include <vector>

#include "log/log.h"
#include "xlsx/cell_ref.h"

namespace import {
namespace {

enum class Test { kContains, kEquals };

struct HeadRule {
  Test test;
  const char* text;
  const char* key;
};

// In the order in which each header cell is tested.
constexpr HeadRule kInspectorRules[] = {
    {Test::kContains, "序号", "序号"},
    {Test::kContains, "执法证件编号", "执法证件编号"},
    {Test::kContains, "执法证编号", "执法证件编号"},  // the register page's label
    {Test::kContains, "单位名称", "单位名称"},
    {Test::kContains, "姓名", "姓名"},
    {Test::kContains, "性别", "性别"},
    {Test::kContains, "编制性质", "编制性质"},
    {Test::kContains, "职务", "职务"},
    {Test::kContains, "单位电话", "单位电话"},
    {Test::kEquals, "执法类别", "执法类别"},
    {Test::kEquals, "执法类别1", "执法类别1"},
    {Test::kContains, "执法类型", "执法类型"},
    {Test::kContains, "有效期", "有效期"},
    {Test::kContains, "组长", "组长"},
};

constexpr HeadRule kMerchantRules[] = {
    {Test::kContains, "风险", "风险"},  // 信用风险等级, 风险分类, ...
    {Test::kContains, "序号", "序号"},
    {Test::kContains, "所属地区", "所属地区"},
    {Test::kContains, "组织机构代码", "组织机构代码"},
    {Test::kContains, "统一社会信用代码", "组织机构代码"},  // the register page's label
    {Test::kContains, "名称", "名称"},
    {Test::kContains, "法人", "法人"},
    {Test::kContains, "地址", "地址"},
    {Test::kContains, "电话", "电话"},
    // The labels of the registration authority's lists, last, so that
    // "负责人电话" stays a telephone column.
    {Test::kContains, "法定代表人", "法人"},
    {Test::kContains, "负责人", "法人"},
    {Test::kContains, "经营者", "法人"},
    {Test::kContains, "住所", "地址"},
    {Test::kContains, "经营场所", "地址"},
};

template <size_t N>
std::optional<std::string> Match(const HeadRule (&rules)[N], std::string_view text) {
  for (const HeadRule& r : rules) {
    bool ok = r.test == Test::kEquals ? text == r.text : text.find(r.text) != std::string_view::npos;
    if (ok) return std::string(r.key);
  }
  return std::nullopt;
}

constexpr uint32_t kInspectorColumns = 25;  // A..Y
constexpr uint32_t kMerchantColumns = 9;    // A..I
// The credit-risk class is often the last column of an office's register of
// entities, far to the right of the nine the rest is read from: it alone is
// also looked for in columns J..Z, when A..I have none.
constexpr uint32_t kMerchantClassColumns = 26;  // A..Z
constexpr const char* kMerchantClassKey = "风险";

// A column a register needs, with the label that the answer names.
struct Needed {
  const char* key;
  const char* label;
};
const std::vector<Needed> kInspectorNeeds = {{"姓名", "姓名"}};
const std::vector<Needed> kMerchantNeeds = {{"名称", "企业名称"}, {"组织机构代码", "统一社会信用代码"}};

// Searches the first rows for the header: the first that holds every needed
// column. A row's later column replaces an earlier one of the same key.
// `lateKey` (may be null) is looked for up to column `lateColumns` too: the
// first such column after `columns` gives it when the first ones do not.
base::Result<SheetHead> FindHead(const xlsx::Worksheet& sheet, uint32_t columns,
                                 std::optional<std::string> (*keyOf)(std::string_view),
                                 const std::vector<Needed>& needs, xlsx::Row* headRow,
                                 const char* lateKey = nullptr, uint32_t lateColumns = 0) {
  auto rows = sheet.FirstRows(kHeaderSearchRows);
  if (!rows.ok()) return rows.failure();
  SheetHead head;
  size_t closest = 0;  // keys recognised in the closest row so far
  for (const xlsx::Row& row : *rows) {
    HeadMap map;
    for (uint32_t col = 0; col < columns; ++col) {
      if (auto key = keyOf(row.Text(col))) map[*key] = xlsx::ColumnLetter(col);
    }
    for (uint32_t col = columns; lateKey != nullptr && col < lateColumns && !map.count(lateKey); ++col) {
      if (keyOf(row.Text(col)) == lateKey) map[lateKey] = xlsx::ColumnLetter(col);
    }
    const Needed* lacking = nullptr;
    for (const Needed& n : needs) {
      if (!map.count(n.key)) {
        lacking = &n;
        break;
      }
    }
    if (!lacking) {
      head.map = std::move(map);
      head.row = row.number;
      head.missing.clear();
      *headRow = row;
      return head;
    }
    bool blank = true;
    for (const xlsx::Cell& c : row.cells) blank = blank && c.text.empty();
    if (!blank && (head.missing.empty() || map.size() > closest)) {
      head.missing = lacking->label;
      closest = map.size();
    }
  }
  return head;
}

}  // namespace

std::optional<std::string> InspectorHeadKey(std::string_view text) { return Match(kInspectorRules, text); }
std::optional<std::string> MerchantHeadKey(std::string_view text) { return Match(kMerchantRules, text); }

base::Result<SheetHead> readHeadMap(const xlsx::Worksheet& sheet) {
  logging::Info("开始读取执法人员表头信息");
  xlsx::Row row;
  auto head = FindHead(sheet, kInspectorColumns, InspectorHeadKey, kInspectorNeeds, &row);
  if (!head.ok() || head->row == 0) return head;
  for (uint32_t col = 0; col < kInspectorColumns; ++col) {
    // The displayed text of a header: for text cells the text itself, for a
    // general-format number its value as written.
    logging::Infof("{}{}={}", xlsx::ColumnLetter(col), head->row, row.Text(col));
  }
  logging::Info("解析头部");
  for (const auto& [key, letter] : head->map) logging::Infof("{}={}", key, letter);
  return head;
}

base::Result<SheetHead> readMcHead(const xlsx::Worksheet& sheet) {
  logging::Info("开始读取商户表头信息");
  xlsx::Row row;
  return FindHead(sheet, kMerchantColumns, MerchantHeadKey, kMerchantNeeds, &row, kMerchantClassKey,
                  kMerchantClassColumns);
}

}  // namespace import
