#include "import/head_map.h"

#include <gtest/gtest.h>

#include "xlsx/test_workbooks.h"

namespace import {
namespace {

TEST(HeadMap, InspectorHeaderTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"序号", "序号"},
      {"执法证件编号", "执法证件编号"},
      {"单位名称", "单位名称"},  // a unit name, never the person's name
      {"组长姓名", "姓名"},      // "姓名" is tested before "组长"
      {"组长", "组长"},
      {"执法人员姓名", "姓名"},
      {"单位电话", "单位电话"},
      {"执法类别", "执法类别"},
      {"执法类别1", "执法类别1"},
      {"执法类别 ", nullptr},  // equality test: a trailing space fails
      {"执法类别2", nullptr},
      {"执法类型（主）", "执法类型"},
      {"证件有效期", "有效期"},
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
      {"序号", "序号"},     {"所属地区", "所属地区"}, {"组织机构代码", "组织机构代码"},
      {"单位名称", "名称"}, {"法人代表", "法人"},     {"经营地址", "地址"},
      {"联系电话", "电话"}, {"姓名", nullptr},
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

// Header row of `n` columns with `text` in the column at `at` (others blank).
std::unique_ptr<xlsx::Workbook> HeaderAt(std::vector<std::pair<size_t, std::string>> cells,
                                         std::string& bytes) {
  std::vector<std::string> row;
  for (auto& [col, text] : cells) {
    if (row.size() <= col) row.resize(col + 1);
    row[col] = text;
  }
  bytes = xlsx::testing::BuildTextSheet({row});
  auto wb = xlsx::Workbook::Open(bytes);
  EXPECT_TRUE(wb.ok());
  return std::move(*wb);
}

TEST(HeadMap, ColumnsExaminedAndLaterColumnWins) {
  std::string bytes;
  auto wb = HeaderAt({{1, "姓名"}, {3, "组长姓名"}, {24, "性别"}, {25, "序号"}}, bytes);
  auto map = readHeadMap(wb->Sheet(0));
  ASSERT_TRUE(map.ok());
  EXPECT_EQ((HeadMap{{"姓名", "D"}, {"性别", "Y"}}), *map);  // column Z is never examined

  auto mc = HeaderAt({{0, "名称"}, {8, "电话"}, {9, "地址"}}, bytes);
  auto mcMap = readMcHead(mc->Sheet(0));
  ASSERT_TRUE(mcMap.ok());
  EXPECT_EQ((HeadMap{{"名称", "A"}, {"电话", "I"}}), *mcMap);  // column J is never examined
}

}  // namespace
}  // namespace import
