// A register through an office's year: draws with a yearly limit of 1 around
// a monthly re-import that spells the same entities differently, changes
// some, drops some and adds some. No entity is drawn twice, and the earlier
// draw shows none of its entities as deleted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "draw/test_registers.h"
#include "store/schema.h"
#include "store/settings.h"
#include "testing/route_fixture.h"
#include "testing/sheet_rows.h"
#include "xlsx/test_workbooks.h"

namespace {

using draw_testing::Exec;
using draw_testing::Scalar;
using draw_testing::SetCounts;
using Json = nlohmann::ordered_json;

class RegisterIdentity : public testing_support::RouteTest {
 protected:
  void SetUp() override {
    RouteTest::SetUp();
    Exec(
        "INSERT INTO inspactors (created_at, updated_at, name, number, is_leader) VALUES "
        "('2026-01-01 00:00:00+08:00', '2026-01-01 00:00:00+08:00', '组长', '33010000001', 1)");
  }

  // The code of entity `i` as the register holds it.
  static std::string Code(int i) { return "9133010" + std::to_string(10000000000 + i) + "X"; }

  // Uploads a workbook of entities as an office program writes one: a title
  // row above the header, the template's header texts.
  Json Import(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> sheet = {
        {"2026年市场主体名录"}, {"序号", "所属地区", "统一社会信用代码", "企业名称", "地址"}};
    sheet.insert(sheet.end(), rows.begin(), rows.end());
    auto reply =
        PostMultipart("/imptMc", {{"file", xlsx::testing::BuildTextSheet(sheet), "名录.xlsx",
                                   "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}});
    last_body_ = reply ? reply->body : "";
    return Json::parse(last_body_, nullptr, false);
  }

  // The codes of the entities of a draw's answer (its data).
  static std::vector<std::string> Codes(const Json& his) {
    std::vector<std::string> out;
    for (const auto& g : his["Groups"])
      for (const auto& m : g["Merchants"]) out.push_back(m["Number"].get<std::string>());
    return out;
  }
};

TEST_F(RegisterIdentity, TheYearlyLimitHoldsAcrossAReimport) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back(
        {std::to_string(i + 1), "西湖区", Code(i), "单位" + std::to_string(i), "路" + std::to_string(i)});
  ASSERT_TRUE(Import(rows)["success"].get<bool>()) << last_body_;
  SetCounts("1", "0", "30");
  ASSERT_TRUE(store::SaveCfg(store::kRuleYearLimit, "1").ok());
  const Json first = Call("/assign");
  ASSERT_TRUE(first["success"].get<bool>()) << last_body_;
  const auto firstCodes = Codes(first["data"]);
  ASSERT_EQ(30u, firstCodes.size());
  // A result entered for the first draw, and the draw's results as they stand.
  const std::string firstId = std::to_string(first["data"]["ID"].get<int64_t>());
  const std::string entity = std::to_string(first["data"]["Groups"][0]["Merchants"][0]["ID"].get<int64_t>());
  ASSERT_TRUE(
      Call("/saveResult", {{"hisId", firstId}, {"merchantIds", entity}, {"kind", "未发现问题"}})["success"]
          .get<bool>())
      << last_body_;
  const Json resultsBefore = Call("/results", {{"id", firstId}})["data"];

  // The next month's workbook: names with spaces after them, codes typed in
  // full-width digits, new addresses, 5 entities gone, 5 new.
  std::vector<std::vector<std::string>> next;
  for (int i = 5; i < 205; ++i) {
    std::string code = Code(i);
    if (i % 7 == 0) code.replace(0, 1, "９");
    if (i % 6 == 0) code = " " + code + " ";
    next.push_back({std::to_string(i), "西湖区", code, "单位" + std::to_string(i) + (i % 5 == 0 ? "   " : ""),
                    i % 4 == 0 ? "新路" : "路" + std::to_string(i)});
  }
  const Json answer = Import(next);
  ASSERT_TRUE(answer["success"].get<bool>()) << last_body_;
  EXPECT_EQ(5, answer["data"]["Added"]);
  EXPECT_EQ(195, answer["data"]["Updated"].get<int>() + answer["data"]["Unchanged"].get<int>());
  // The addresses: i % 4 == 0 for i in 5..199; the 序号 of every row moved
  // (written, in groups, but not counted as a change).
  EXPECT_EQ(48, answer["data"]["Updated"]);
  EXPECT_EQ(0, Scalar("SELECT count(*) FROM merchants WHERE deleted_at IS NULL AND CAST(substr(name, 3) AS "
                      "integer) >= 5 AND CAST(seq AS integer) <> CAST(substr(name, 3) AS integer)"));
  EXPECT_EQ(5, answer["data"]["Missing"]);
  EXPECT_EQ(205, Scalar("SELECT count(*) FROM merchants"));

  const Json second = Call("/assign");
  ASSERT_TRUE(second["success"].get<bool>()) << last_body_;
  const std::set<std::string> before(firstCodes.begin(), firstCodes.end());
  for (const std::string& code : Codes(second["data"])) EXPECT_EQ(0u, before.count(code)) << code;

  // The first draw's results are as they were, its names and codes too.
  EXPECT_EQ(resultsBefore, Call("/results", {{"id", firstId}})["data"]);
  EXPECT_EQ("复核一致", Call("/verifyHis", {{"id", firstId}})["msg"]) << last_body_;
  // The first draw as the history and its workbook show it: nothing deleted.
  const std::string id = firstId;
  const Json shown = Call("/showHis", {{"id", id}});
  ASSERT_TRUE(shown["success"].get<bool>()) << last_body_;
  for (const auto& g : shown["data"]["Groups"])
    for (const auto& m : g["Merchants"]) EXPECT_FALSE(m["Deleted"].get<bool>()) << m.dump();
  const auto book = Get("/exportHis", {{"id", id}, {"download", "1"}});
  ASSERT_TRUE(book && book->status == 200);
  const auto sheet = testing_support::ReadSheet(book->body, 0);
  ASSERT_EQ(31u, sheet.size());
  for (const auto& row : sheet)
    for (const auto& cell : row) EXPECT_EQ(std::string::npos, cell.find("已删除")) << cell;
}

// A file whose earlier imports replaced rows (a release before this one
// soft-deleted a drawn entity and stored it again as a new row): at start-up
// the rows gain their identity, and the draw's rules and its history count
// the entity, not the row.
TEST_F(RegisterIdentity, RowsReplacedByAnEarlierReleaseAreOneEntity) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 4; ++i) rows.push_back({"", "西湖区", Code(i), "单位" + std::to_string(i), ""});
  ASSERT_TRUE(Import(rows)["success"].get<bool>()) << last_body_;
  SetCounts("1", "0", "2");
  ASSERT_TRUE(store::SaveCfg(store::kRuleYearLimit, "1").ok());
  const Json first = Call("/assign");
  ASSERT_TRUE(first["success"].get<bool>()) << last_body_;
  // What the earlier release's re-import did: every row deleted and stored anew.
  Exec("UPDATE merchants SET deleted_at = '2026-02-01 00:00:00+08:00'");
  Exec(
      "INSERT INTO merchants (created_at, updated_at, area, number, name) SELECT created_at, updated_at, "
      "area, "
      "number || ' ', name || ' ' FROM merchants ORDER BY id");
  ASSERT_TRUE(store::PrepareDatabase().ok());
  const Json second = Call("/assign");
  ASSERT_TRUE(second["success"].get<bool>()) << last_body_;
  std::set<std::string> drawn;
  for (const auto& codes : {Codes(first["data"]), Codes(second["data"])})
    for (const std::string& c : codes) drawn.insert(c.substr(0, c.find(' ')));
  EXPECT_EQ(4u, drawn.size());
  // A third draw finds every entity drawn this year.
  const Json third = Call("/assign");
  EXPECT_FALSE(third["success"].get<bool>());
  const Json shown = Call("/showHis", {{"id", std::to_string(first["data"]["ID"].get<int64_t>())}});
  for (const auto& g : shown["data"]["Groups"])
    for (const auto& m : g["Merchants"]) EXPECT_FALSE(m["Deleted"].get<bool>()) << m.dump();
}

// The duplicates an earlier release left: listed by code, merged into one
// record whose draws still count.
TEST_F(RegisterIdentity, DuplicatesAreListedAndMerged) {
  Exec(
      "INSERT INTO merchants (created_at, updated_at, number, name, assign_count) VALUES "
      "('2026-01-01 00:00:00+08:00', '2026-01-01 00:00:00+08:00', '91330100MA0000001X', '甲', 1),"
      "('2026-01-01 00:00:00+08:00', '2026-01-01 00:00:00+08:00', '91330100MA0000001X ', '甲 ', 2),"
      "('2026-01-01 00:00:00+08:00', '2026-01-01 00:00:00+08:00', '91330100MA0000002X', '乙', 0)");
  ASSERT_TRUE(store::PrepareDatabase().ok());
  const Json list = Call("/duplicates", {{"register", "mc"}});
  ASSERT_TRUE(list["success"].get<bool>()) << last_body_;
  ASSERT_EQ(1u, list["data"].size());
  EXPECT_EQ(2u, list["data"][0]["Records"].size());
  struct Case {
    testing_support::Params params;
    bool ok;
    const char* why;
  } cases[] = {
      {{{"register", "mc"}, {"keep", "2"}, {"id", "3"}}, false, "different codes"},
      {{{"register", "xx"}, {"keep", "2"}, {"id", "1"}}, false, "no such register"},
      {{{"register", "mc"}, {"keep", "2"}}, false, "nothing to merge"},
      {{{"register", "mc"}, {"keep", "2"}, {"ids", "1"}}, true, "the pair"},
      {{{"register", "mc"}, {"keep", "2"}, {"ids", "1"}}, false, "merged already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.ok, Call("/mergeDuplicates", c.params)["success"].get<bool>()) << last_body_;
  }
  EXPECT_EQ(3, Scalar("SELECT assign_count FROM merchants WHERE id = 2"));
  EXPECT_EQ(1, Scalar("SELECT count(*) FROM merchants WHERE deleted_at IS NOT NULL"));
  EXPECT_EQ(0u, Call("/duplicates", {{"register", "mc"}})["data"].size());

  // A draw of the record merged away counts for the one kept: with a yearly
  // limit of 1, only 乙 is left to draw.
  Exec(
      "INSERT INTO inspact_his (id, created_at, updated_at, inspact_time, status) VALUES (1, "
      "datetime('now'), "
      "datetime('now'), datetime('now', 'localtime') || '+00:00', 1)");
  Exec("INSERT INTO inspact_groups (id, his_id, leader_id) VALUES (1, 1, 1)");
  Exec("INSERT INTO \"Group_Merchant\" VALUES (1, 1)");
  SetCounts("1", "0", "1");
  ASSERT_TRUE(store::SaveCfg(store::kRuleYearLimit, "1").ok());
  for (int i = 0; i < 5; ++i) {
    const Json drawn = Call("/assign");
    ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
    EXPECT_EQ("乙", drawn["data"]["Groups"][0]["Merchants"][0]["Name"]);
    Exec("DELETE FROM inspact_his WHERE id > 1");
  }
}

}  // namespace
