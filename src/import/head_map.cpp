#include "import/head_map.h"

#include "log/log.h"
#include "xlsx/cell_ref.h"

namespace import {
namespace {

enum class Test { kContains, kEquals };

struct HeadRule {
  Test test;
  const char* text;  // also the key
};

// In the order in which each header cell is tested.
constexpr HeadRule kInspectorRules[] = {
    {Test::kContains, "序号"},    {Test::kContains, "执法证件编号"}, {Test::kContains, "单位名称"},
    {Test::kContains, "姓名"},    {Test::kContains, "性别"},         {Test::kContains, "编制性质"},
    {Test::kContains, "职务"},    {Test::kContains, "单位电话"},     {Test::kEquals, "执法类别"},
    {Test::kEquals, "执法类别1"}, {Test::kContains, "执法类型"},     {Test::kContains, "有效期"},
    {Test::kContains, "组长"},
};

constexpr HeadRule kMerchantRules[] = {
    {Test::kContains, "序号"}, {Test::kContains, "所属地区"}, {Test::kContains, "组织机构代码"},
    {Test::kContains, "名称"}, {Test::kContains, "法人"},     {Test::kContains, "地址"},
    {Test::kContains, "电话"},
};

template <size_t N>
std::optional<std::string> Match(const HeadRule (&rules)[N], std::string_view text) {
  for (const HeadRule& r : rules) {
    bool ok = r.test == Test::kEquals ? text == r.text : text.find(r.text) != std::string_view::npos;
    if (ok) return std::string(r.text);
  }
  return std::nullopt;
}

constexpr uint32_t kInspectorColumns = 25;  // A..Y
constexpr uint32_t kMerchantColumns = 9;    // A..I

}  // namespace

std::optional<std::string> InspectorHeadKey(std::string_view text) { return Match(kInspectorRules, text); }
std::optional<std::string> MerchantHeadKey(std::string_view text) { return Match(kMerchantRules, text); }

base::Result<HeadMap> readHeadMap(const xlsx::Worksheet& sheet) {
  logging::Info("开始读取执法人员表头信息");
  auto head = sheet.HeaderRow();
  if (!head.ok()) return base::Err(head.error());
  HeadMap map;
  for (uint32_t col = 0; col < kInspectorColumns; ++col) {
    // The displayed text of a header: for text cells the text itself, for a
    // general-format number its value as written.
    std::string_view text = head->Text(col);
    const std::string letter = xlsx::ColumnLetter(col);
    logging::Infof("{}1={}", letter, text);
    if (auto key = InspectorHeadKey(text)) map[*key] = letter;
  }
  logging::Info("解析头部");
  for (const auto& [key, letter] : map) logging::Infof("{}={}", key, letter);
  return map;
}

base::Result<HeadMap> readMcHead(const xlsx::Worksheet& sheet) {
  logging::Info("开始读取商户表头信息");
  auto head = sheet.HeaderRow();
  if (!head.ok()) return base::Err(head.error());
  HeadMap map;
  for (uint32_t col = 0; col < kMerchantColumns; ++col) {
    if (auto key = MerchantHeadKey(head->Text(col))) map[*key] = xlsx::ColumnLetter(col);
  }
  return map;
}

}  // namespace import
