/*
 * Sends requests to the merchant routes and checks filtering, paging, saving, deleting and
 * clearing, then the text form of a record. Rows are seeded through the store with Mc and Add, and
 * the answers are reduced to identities with Ids. Stored reads single rows back, while SQL
 * prepares or counts rows in states the routes do not show. Identities are written as plain
 * numbers in insertion order, so an added or moved seed row shifts the expectations after it.
 */
#include "store/merchants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/internal/db.h"
#include "store/internal/repo.h"
#include "testing/route_fixture.h"

namespace {

using store::Merchant;
using testing_support::RouteTest;

// The fixed Address gives the edit test a stored value that an empty text must not erase, and the
// text form a known ending. Count and class keep their defaults unless a test sets them.
Merchant Mc(const std::string& number, const std::string& name, const std::string& legal = "",
            const std::string& phone = "") {
  Merchant m;
  m.Number = number;
  m.Name = name;
  m.LegalPerson = legal;
  m.Phone = phone;
  m.Address = "北街1号";
  return m;
}

// Takes the record by value because Insert writes the new identity into it; the caller's record
// stays unchanged.
uint64_t Add(Merchant m) {
  auto db = store::OpenDb();
  EXPECT_TRUE(store::Insert(**db, m).ok());
  return m.ID;
}

// Deleted and unknown identities both give a record with ID 0.
Merchant Stored(uint64_t id) {
  auto db = store::OpenDb();
  return *store::First<Merchant>(**db, store::Eq("id", static_cast<int64_t>(id)));
}

// Preserves the order of the rows in the answer, so the comparisons check sorting too.
std::vector<uint64_t> Ids(const nlohmann::ordered_json& data) {
  std::vector<uint64_t> out;
  for (const auto& r : data) out.push_back(r["ID"].get<uint64_t>());
  return out;
}

class MerchantRoutes : public RouteTest {};

TEST_F(MerchantRoutes, FiltersMatchWholeValuesOnly) {
  Add(Mc("91X", "甲店", "李四", "555"));      // 1
  Add(Mc("91X0", "甲店", "李四", "666"));     // 2
  Add(Mc("91Y", "乙店", "李四", "555"));      // 3
  Add(Mc("91Z", "甲店分店", "王五", "555"));  // 4
  // Identical to row 1 in each filtered field, so only the deletion keeps it out of the results.
  const uint64_t gone = Add(Mc("91X", "甲店", "李四", "555"));
  ASSERT_TRUE(store::DelMerchant({gone}).ok());
  struct Case {
    testing_support::Params params;
    std::vector<uint64_t> ids;
  } cases[] = {
      {{{"number", "91X"}}, {1}},                             // the full code; not 91X0, not the deleted one
      {{{"number", "91"}}, {}},                               // no prefix match
      {{{"legalPerson", "李四"}, {"phone", "555"}}, {1, 3}},  // both must match
      {{{"name", "甲店"}}, {1, 2}},
      {{{"name", "甲店"}, {"phone", "666"}, {"legalPerson", "李四"}, {"number", "91X0"}}, {2}},
      {{{"name", ""}, {"phone", ""}, {"number", ""}, {"legalPerson", ""}}, {1, 2, 3, 4}},
  };
  // Each filter narrows the result further: 李四 alone fits rows 1 to 3, and the phone 555 leaves 1
  // and 3.
  for (const auto& c : cases) {
    auto j = Call("/allMc", c.params);
    EXPECT_EQ(j["msg"], "获取成功");
    EXPECT_EQ(Ids(j["data"]), c.ids);
    EXPECT_EQ(j["pagger"]["total"], static_cast<int64_t>(c.ids.size()));
  }
}

// "match=part": every filter text is found anywhere in its field, the
// fragment's characters taken literally, still combined with AND, counted and
// paged; fragments of one or two characters as well as longer ones.
TEST_F(MerchantRoutes, PartMatchFindsFragmentsOfEachFilter) {
  // Some rows exist to catch a fragment read as a pattern. With "%" as a wildcard, "100%" would
  // find row 5 as well as row 2; with "_" as one, "湘江_渔" would find row 6 as well as row 3. Row 7
  // does the same for the backslash.
  Add(Mc("91430100MA4L0001", "长沙星辰科技有限公司", "李四", "0731-5550001"));  // 1
  Add(Mc("91430100MA4L0002", "星辰100%纯净水店", "王五", "13900001111"));       // 2
  Add(Mc("91430100MB4L0003", "湘江_渔具行", "李四光", "13900002222"));          // 3
  Add(Mc("92430100XX000004", "ABC Trading 贸易", "张三", "0731-5550004"));      // 4
  Add(Mc("91430100MA4L0005", "百货1000店", "赵六", "13900005555"));             // 5
  Add(Mc("91430100MA4L0006", "湘江A渔港", "钱七", "13900006666"));              // 6
  Add(Mc("91430100MA4L0007", "斜杠\\店", "孙八", "13900007777"));               // 7
  // Gets identity 8 and fits several of the fragments below, so a search that forgot the deletion
  // mark would return it.
  const uint64_t gone = Add(Mc("91430100MA4L0008", "星辰科技分公司", "李四", "0731-5550008"));
  ASSERT_TRUE(store::DelMerchant({gone}).ok());
  struct Case {
    testing_support::Params params;
    std::vector<uint64_t> ids;
  } cases[] = {
      {{{"name", "星辰科技"}}, {1}},                 // in the middle; not the deleted 8
      {{{"name", "星辰"}}, {1, 2}},                  // two characters
      {{{"name", "分公司"}}, {}},                    // only in a deleted row
      {{{"name", "长沙星辰科技有限公司"}}, {1}},     // the whole value is a part too
      {{{"name", "长沙星辰科技有限公司总部"}}, {}},  // longer than the value
      {{{"name", "100%"}}, {2}},                     // "%" literal: not 1000店
      {{{"name", "%"}}, {2}},                        // one character, literal
      {{{"name", "湘江_渔"}}, {3}},                  // "_" literal: not 湘江A渔港
      {{{"name", "_"}}, {3}},                        // one character, literal
      {{{"name", "\\"}}, {7}},                       // the escape character itself
      {{{"name", "\\%"}}, {}},                       // no escape of ours in the fragment
      {{{"name", "\xff\xfe\xfd\xfc"}}, {}},          // not UTF-8: found nowhere, no failure
      {{{"name", "abc"}}, {4}},                      // A-Z without regard to case
      {{{"name", "trading 贸"}}, {4}},               // a space inside the fragment
      {{{"number", "MA4L000"}}, {1, 2, 5, 6, 7}},    // 统一社会信用代码, not the deleted 8
      {{{"number", "mb4"}}, {3}},
      {{{"legalPerson", "李四"}}, {1, 3}},  // 李四 and 李四光
      {{{"phone", "5550"}}, {1, 4}},
      {{{"phone", "0731"}, {"legalPerson", "李四"}}, {1}},  // both must match
      {{{"name", "星辰"}, {"phone", "139"}}, {2}},
      {{{"name", "店"}, {"number", "MA4L"}, {"legalPerson", "赵"}, {"phone", "555"}}, {5}},
      {{{"name", ""}, {"phone", ""}}, {1, 2, 3, 4, 5, 6, 7}},  // empty texts filter nothing
  };
  for (const auto& c : cases) {
    // The case is const, so the match mode and the pager are added to a copy.
    testing_support::Params params = c.params;
    params.emplace("match", "part");
    params.emplace("pagger", R"({"currentPage":1,"pageSize":100})");
    // Names only the first parameter in key order, so a case with several filters is labelled by
    // one of them.
    SCOPED_TRACE(params.begin()->first + "=" + params.begin()->second);
    auto j = Call("/allMc", params);
    EXPECT_EQ(j["msg"], "获取成功");
    EXPECT_EQ(Ids(j["data"]), c.ids);
    EXPECT_EQ(j["pagger"]["total"], static_cast<int64_t>(c.ids.size()));
  }

  // Paged: the count is of every match, the page holds the second one.
  auto j = Call("/allMc",
                {{"number", "MA4L000"}, {"match", "part"}, {"pagger", R"({"currentPage":2,"pageSize":2})"}});
  // The fragment matches 1, 2, 5, 6 and 7. At two a page, the second page holds 5 and 6 while the
  // total stays 5.
  EXPECT_EQ(Ids(j["data"]), (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(j["pagger"], nlohmann::ordered_json::parse(R"({"total":5,"pageSize":2,"currentPage":2})"));

  // Without "match=part" (or with another value) only whole values match.
  for (const char* match : {"", "PART", "whole"}) {
    testing_support::Params params{{"name", "星辰"}};
    // The empty entry stands for a request without the parameter; it is not sent as an empty
    // value.
    if (*match) params.emplace("match", match);
    EXPECT_EQ(Ids(Call("/allMc", params)["data"]), std::vector<uint64_t>{}) << match;
  }
}

// The credit-risk class: set and cleared by an edit, filtered as a whole
// value in either match, "none" finding the entities without a class (also
// those of an older file, where the column holds NULL).
TEST_F(MerchantRoutes, RiskClassIsEditedAndFiltered) {
  Merchant a = Mc("91A", "甲店");
  a.RiskClass = "A";
  Add(a);                                     // 1
  const uint64_t b = Add(Mc("91B", "乙店"));  // 2
  Merchant d = Mc("91D", "丁店");
  d.RiskClass = "D";
  Add(d);  // 3
  {
    // Puts the column to NULL first, so that the following edit shows a class can be set on a row
    // that had none.
    auto db = store::OpenDb();
    (*db)->exec("UPDATE merchants SET risk_class = NULL WHERE id = 2");
  }
  auto j = Call("/editMerchant",
                {{"merchant", R"({"ID":)" + std::to_string(b) + R"(,"Name":"乙店","RiskClass":"C"})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  EXPECT_EQ(Stored(b).RiskClass, "C");
  // An empty text in an edit keeps the stored value, as AddAndEdit shows for Address, so removing
  // a class takes the field's name in "clear". Row 3 goes from D to an empty text.
  j = Call("/editMerchant", {{"merchant", R"({"ID":3,"Name":"丁店"})"}, {"clear", "RiskClass"}});
  EXPECT_EQ(j["msg"], "保存成功");
  EXPECT_EQ(Stored(3).RiskClass, "");
  {
    // The insert names only two columns and bypasses store::Insert, so no class is written for
    // this row.
    auto db = store::OpenDb();
    (*db)->exec(
        "INSERT INTO merchants (name, number) VALUES ('戊店', '91E')");  // 4, as an older file holds it
  }
  // "none" has to find two different states: row 3, whose class was emptied by an edit, and row 4,
  // which was inserted without one. An empty riskClass is no filter and lists all four, so it is
  // not a way to ask for rows without a class.
  struct Case {
    testing_support::Params params;
    std::vector<uint64_t> ids;
  } cases[] = {
      {{{"riskClass", "A"}}, {1}},
      {{{"riskClass", "C"}}, {2}},
      {{{"riskClass", "C"}, {"match", "part"}}, {2}},
      {{{"riskClass", "none"}}, {3, 4}},
      {{{"riskClass", "none"}, {"name", "戊"}, {"match", "part"}}, {4}},
      {{{"riskClass", "B"}}, {}},
      {{{"riskClass", ""}}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    auto r = Call("/allMc", c.params);
    EXPECT_EQ(Ids(r["data"]), c.ids) << c.params.begin()->second;
  }
}

// Thirteen rows are enough to overflow the default page of ten: the answer stops at 10 but still
// reports a total of 13.
TEST_F(MerchantRoutes, WithoutPagerListsTheFirstTen) {
  for (int i = 1; i <= 13; ++i) Add(Mc("N" + std::to_string(i), "店" + std::to_string(i)));
  auto j = Call("/allMc", {{"t", "5"}});
  std::vector<uint64_t> want;
  for (uint64_t i = 1; i <= 10; ++i) want.push_back(i);
  EXPECT_EQ(Ids(j["data"]), want);
  EXPECT_EQ(j["pagger"], nlohmann::ordered_json::parse(R"({"total":13,"pageSize":10,"currentPage":1})"));

  // Calls the store directly with an empty example, which filters nothing, and a page large enough
  // for all the rows. The default size of ten must not apply here.
  auto draw = store::GetMc(base::Pager{0, 1000, 1}, Merchant{});
  ASSERT_TRUE(draw.ok());
  EXPECT_EQ(draw->Rows.size(), 13u);
  EXPECT_EQ(draw->Pager.Total, 13);
}

TEST_F(MerchantRoutes, AddAndEdit) {
  // Name is the one required field, and the key is accepted in lower case.
  auto j = Call("/addMerchant", {{"merchant", R"({"name":"只有名称"})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  EXPECT_TRUE(j["data"].is_null());
  EXPECT_EQ(Stored(1).Name, "只有名称");

  Merchant full = Mc("91X", "甲店", "李四", "555");
  // A non-zero count, so that the zero sent by the edit can be seen not to overwrite it.
  full.AssignCount = 2;
  const uint64_t id = Add(full);
  const std::string sid = std::to_string(id);
  j = Call(
      "/editMerchant",
      {{"merchant",
        R"({"ID":)" + sid +
            R"(,"Name":"甲店二","Address":"","Phone":"777","AssignCount":0,"DeletedAt":"2020-01-01T00:00:00Z"})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  Merchant s = Stored(id);
  // The edit also sent a DeletedAt. Had it been stored, the lookup would give ID 0, so the test
  // stops before comparing an empty record.
  ASSERT_EQ(s.ID, id);
  EXPECT_EQ(s.Name, "甲店二");
  EXPECT_EQ(s.Address, "北街1号");  // empty text keeps the stored value
  EXPECT_EQ(s.Phone, "777");
  EXPECT_EQ(s.AssignCount, 2);
  // A key left out of the body behaves like an empty text: the stored number stays.
  EXPECT_EQ(s.Number, "91X");
}

// Covers the reasons for refusal: no name, no live row to edit, text that cannot be read as a
// record, and a class outside A to D. The class is case-sensitive, so "a" is refused. The first
// case fills many other fields to show that they do not make up for a missing name.
TEST_F(MerchantRoutes, RefusedRecordsChangeNothing) {
  const uint64_t live = Add(Mc("91X", "甲店"));
  const uint64_t gone = Add(Mc("91Y", "乙店"));
  ASSERT_TRUE(store::DelMerchant({gone}).ok());
  struct Case {
    const char* route;
    std::string text;
    const char* msg;
  } cases[] = {
      {"/addMerchant",
       R"({"Number":"91Z","Name":"","LegalPerson":"李四","Address":"北街","Phone":"1","Area":"东区","Seq":"1"})",
       "名称必须输入"},
      {"/editMerchant", R"({"ID":)" + std::to_string(live) + R"(,"Phone":"1"})", "名称必须输入"},
      {"/editMerchant", R"({"ID":999,"Name":"丙店"})", "获取提交数据失败"},
      {"/editMerchant", R"({"ID":)" + std::to_string(gone) + R"(,"Name":"丙店"})", "获取提交数据失败"},
      {"/editMerchant", R"({"Name":"丙店"})", "获取提交数据失败"},
      {"/addMerchant", R"({"ID":"1","Name":"丙店"})", "保存失败，获取数据错误"},
      {"/addMerchant", R"({"Name":"丙店","AssignCount":"2"})", "保存失败，获取数据错误"},
      {"/addMerchant", "丙店", "保存失败，获取数据错误"},
      {"/addMerchant", R"({"Name":"丙店","RiskClass":"E"})", "信用风险等级只能是A、B、C、D或未分类"},
      {"/addMerchant", R"({"Name":"丙店","RiskClass":"a"})", "信用风险等级只能是A、B、C、D或未分类"},
      {"/editMerchant", R"({"ID":)" + std::to_string(live) + R"(,"Name":"甲店","RiskClass":"高风险"})",
       "信用风险等级只能是A、B、C、D或未分类"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto j = Call(c.route, {{"merchant", c.text}});
    EXPECT_EQ(j["msg"], c.msg);
    EXPECT_FALSE(j["success"].get<bool>());
    EXPECT_TRUE(j["data"].is_null());
  }
  auto db = store::OpenDb();
  // Counts the deleted row as well, so 2 means that no refused add left a row behind.
  EXPECT_EQ((*db)->execAndGet("SELECT count(*) FROM merchants").getInt64(), 2);
  EXPECT_EQ(Stored(live).Name, "甲店");
}

// The steps build on one another: two of ten rows are deleted, a request without an id is refused,
// and then the rest is cleared.
TEST_F(MerchantRoutes, DeleteAndClear) {
  for (int i = 1; i <= 10; ++i) Add(Mc("N" + std::to_string(i), "店"));
  auto j = Call("/delMc", {{"id", "4,9"}});
  EXPECT_EQ(j["msg"], "删除成功");
  EXPECT_EQ(j["data"], 2);
  // The total leaves out deleted rows: 10 - 2 = 8.
  EXPECT_EQ(Call("/allMc")["pagger"]["total"], 8);
  EXPECT_EQ(Stored(4).ID, 0u);

  j = Call("/delMc");
  EXPECT_EQ(j["msg"], "无效的ID");
  EXPECT_FALSE(j["success"].get<bool>());

  j = Call("/clearMc");
  EXPECT_EQ(j["msg"], "清除成功");
  auto all = Call("/allMc");
  EXPECT_EQ(all["data"], nlohmann::ordered_json::array());
  EXPECT_EQ(all["pagger"]["total"], 0);
  auto db = store::OpenDb();
  // All ten rows are still in the table, the two deleted earlier included; clearing marks rows
  // instead of removing them.
  EXPECT_EQ((*db)->execAndGet("SELECT count(*) FROM merchants WHERE deleted_at IS NOT NULL").getInt64(), 10);
  // The direct store read must agree with the route that nothing is left.
  EXPECT_TRUE(store::GetMc(base::Pager{0, 1000, 1}, Merchant{})->Rows.empty());
}

// The number is padded to 19 characters and then followed by four spaces; the other fields are
// joined by fixed gaps of 4, 3 and 4 with no padding. "91X" thus gets 16 spaces, and the
// 20-character code none. Characters are counted, not bytes: 统一代码 has 12 bytes but is padded with
// 15 spaces, as 4 characters. Empty fields leave their gaps in place.
TEST(MerchantToString, PadsOnlyTheNumber) {
  struct Case {
    Merchant mc;
    std::string want;
  } cases[] = {
      {Mc("91X", "甲店", "李四", "555"), "91X" + std::string(16, ' ') + "    甲店    李四   555    北街1号"},
      // A full 18-character code gets one space; nothing is cut from a longer one.
      {Mc("91350100M000100Y43", "Shop", "Li", ""), "91350100M000100Y43     Shop    Li       北街1号"},
      {Mc("91350100M000100Y4300", "某某市某某区某某街道某某有限公司", "", "1"),
       "91350100M000100Y4300    某某市某某区某某街道某某有限公司       1    北街1号"},
      {Mc("统一代码", "", "", ""),
       "统一代码" + std::string(15, ' ') + "    " + "    " + "   " + "    北街1号"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.mc.ToString(), c.want) << c.mc.Number;
}

}  // namespace
