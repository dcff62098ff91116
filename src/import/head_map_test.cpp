#include "import/head_map.h"

#include <gtest/gtest.h>

#include "xlsx/test_workbooks.h"

namespace import {
namespace {

TEST(HeadMap, InspectorHeaderTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"序号", "序号"},
      {"执法证件编号", "执法证件编号"},
      {"执法证编号", "执法证件编号"},  // the register page's label
      {"单位名称", "单位名称"},        // a unit name, never the person's name
      {"组长姓名", "姓名"},            // "姓名" is tested before "组长"
      {"组长", "组长"},
      {"执法人员姓名", "姓名"},
      {"单位电话", "单位电话"},
      {"执法类别", "执法类别"},
      {"执法类别1", "执法类别1"},
      {"执法类别 ", nullptr},  // equality test: a trailing space fails
      {"执法类别2", nullptr},
      {"执法类型（主）", "执法类型"},
      {"证件有效期", "有效期"},
      {"有效期限", "有效期"},
      {"电话", nullptr},
      {"", nullptr},
  };
  for (auto [text, key] : cases) {
    SCOPED_TRACE(text);
    auto got = InspectorHeadKey(text);
    if (key) {
      ASSERT_TRUE(got);
      EXPECT_EQ(key, *got);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

TEST(HeadMap, MerchantHeaderTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"序号", "序号"},
      {"所属地区", "所属地区"},
      {"组织机构代码", "组织机构代码"},
      {"单位名称", "名称"},
      {"法人代表", "法人"},
      {"经营地址", "地址"},
      {"联系电话", "电话"},
      {"姓名", nullptr},
      // The register page's labels.
      {"统一社会信用代码", "组织机构代码"},
      {"统一社会信用代码/组织机构代码", "组织机构代码"},
      {"企业名称", "名称"},
      {"法人姓名", "法人"},
      {"具体地址", "地址"},
      // The credit-risk class under its usual names.
      {"信用风险等级", "风险"},
      {"风险分类", "风险"},
      {"信用风险分类结果", "风险"},
      // The registration authority's lists.
      {"法定代表人", "法人"},
      {"法定代表人（负责人）", "法人"},
      {"经营者姓名", "法人"},
      {"住所", "地址"},
      {"住所（经营场所）", "地址"},
      {"负责人电话", "电话"},
      {"经营范围", nullptr},
  };
  for (auto [text, key] : cases) {
    SCOPED_TRACE(text);
    auto got = MerchantHeadKey(text);
    if (key) {
      ASSERT_TRUE(got);
      EXPECT_EQ(key, *got);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

// A sheet whose row `at` (from 1) holds `cells` (column, text); the rows
// above it hold a title in column A.
std::unique_ptr<xlsx::Workbook> HeaderAt(std::vector<std::pair<size_t, std::string>> cells,
                                         std::string& bytes, size_t at = 1) {
  std::vector<std::string> row;
  for (auto& [col, text] : cells) {
    if (row.size() <= col) row.resize(col + 1);
    row[col] = text;
  }
  std::vector<std::vector<std::string>> rows(at - 1, std::vector<std::string>{"执法人员名单 2024"});
  rows.push_back(row);
  bytes = xlsx::testing::BuildTextSheet(rows);
  auto wb = xlsx::Workbook::Open(bytes);
  EXPECT_TRUE(wb.ok());
  return std::move(*wb);
}

TEST(HeadMap, ColumnsExaminedAndLaterColumnWins) {
  std::string bytes;
  auto wb = HeaderAt({{1, "姓名"}, {3, "组长姓名"}, {24, "性别"}, {25, "序号"}}, bytes);
  auto map = readHeadMap(wb->Sheet(0));
  ASSERT_TRUE(map.ok());
  EXPECT_EQ((HeadMap{{"姓名", "D"}, {"性别", "Y"}}), map->map);  // column Z is never examined
  EXPECT_EQ(1, map->row);

  auto mc = HeaderAt({{0, "名称"}, {1, "组织机构代码"}, {8, "电话"}, {9, "地址"}}, bytes);
  auto mcMap = readMcHead(mc->Sheet(0));
  ASSERT_TRUE(mcMap.ok());
  EXPECT_EQ((HeadMap{{"名称", "A"}, {"组织机构代码", "B"}, {"电话", "I"}}),
            mcMap->map);  // column J is never examined

  // The credit-risk class alone is also found in J..Z (the first such column
  // there), and only when A..I have none; past Z it is not looked for.
  const struct {
    std::vector<std::pair<size_t, std::string>> cells;
    const char* letter;  // of 风险; "" for none
  } classes[] = {
      {{{0, "名称"}, {1, "组织机构代码"}, {10, "信用风险等级"}, {12, "登记机关名称"}}, "K"},
      {{{0, "名称"}, {1, "组织机构代码"}, {25, "风险分类"}}, "Z"},
      {{{0, "名称"}, {1, "组织机构代码"}, {26, "风险分类"}}, ""},
      {{{0, "名称"}, {1, "组织机构代码"}, {3, "风险"}, {11, "信用风险等级"}}, "D"},
      {{{0, "名称"}, {1, "组织机构代码"}, {9, "风险一"}, {11, "风险二"}}, "J"},
  };
  for (const auto& c : classes) {
    auto sheet = HeaderAt(c.cells, bytes);
    auto head = readMcHead(sheet->Sheet(0));
    ASSERT_TRUE(head.ok());
    SCOPED_TRACE(c.letter);
    EXPECT_EQ("A", head->map.at("名称"));  // a later "...名称" column never reads as the name
    const auto found = head->map.find("风险");
    EXPECT_EQ(std::string(c.letter), found == head->map.end() ? "" : found->second);
  }
}

// The header is the first of the first ten rows that holds the needed
// columns; else the answer names the first one missing.
TEST(HeadMap, HeaderSearchedBelowATitle) {
  const std::vector<std::pair<size_t, std::string>> inspector = {{0, "序号"}, {1, "姓名"}};
  const std::vector<std::pair<size_t, std::string>> merchant = {{0, "企业名称"}, {1, "统一社会信用代码"}};
  const struct {
    const char* what;
    bool isMerchant;
    std::vector<std::pair<size_t, std::string>> cells;
    size_t at;
    int64_t row;          // 0: none found
    const char* missing;  // what the answer names
  } cases[] = {
      {"header in row 1", false, inspector, 1, 1, ""},
      {"below a title row", false, inspector, 2, 2, ""},
      {"in row 10", false, inspector, 10, 10, ""},
      {"in row 11: not searched", false, inspector, 11, 0, "姓名"},
      {"no name column", false, {{0, "序号"}, {1, "执法证编号"}}, 1, 0, "姓名"},
      {"entity header below a title", true, merchant, 3, 3, ""},
      {"an inspector header to the entities", true, {{0, "单位名称"}, {1, "姓名"}}, 1, 0, "统一社会信用代码"},
      {"no entity name", true, {{0, "序号"}, {1, "统一社会信用代码"}}, 1, 0, "企业名称"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    auto wb = HeaderAt(c.cells, bytes, c.at);
    auto head = c.isMerchant ? readMcHead(wb->Sheet(0)) : readHeadMap(wb->Sheet(0));
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(c.row, head->row);
    EXPECT_EQ(c.missing, head->missing);
  }
  // An empty sheet has no header and misses nothing.
  const std::string emptyBytes = xlsx::testing::BuildTextSheet({});
  auto empty = xlsx::Workbook::Open(emptyBytes);
  ASSERT_TRUE(empty.ok());
  auto head = readHeadMap((*empty)->Sheet(0));
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(0, head->row);
  EXPECT_EQ("", head->missing);
}

}  // namespace
}  // namespace import
