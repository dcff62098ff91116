// The office's rules and the draw's scope: who may never be drawn, checked
// over many seeded draws, and the pool summary before a draw.
#include <gtest/gtest.h>

#include <set>

#include "draw/draw.h"
#include "draw/test_registers.h"
#include "store/settings.h"
#include "testing/route_fixture.h"

namespace {

using draw_testing::Exec;
using draw_testing::Scalar;
using draw_testing::SetCounts;
using Json = nlohmann::ordered_json;

class DrawRulesTest : public testing_support::RouteTest {
 protected:
  // One inspector row; returns its id.
  uint64_t Person(const std::string& name, bool leader, const std::string& extra = "",
                  const std::string& values = "") {
    Exec("INSERT INTO inspactors (created_at, updated_at, name, number, is_leader, assign_count" + extra +
         ") VALUES ('2026-01-01 00:00:00+08:00', '2026-01-01 00:00:00+08:00', '" + name + "', 'N', " +
         (leader ? "1" : "0") + ", 0" + values + ")");
    return static_cast<uint64_t>(Scalar("SELECT max(id) FROM inspactors"));
  }
  uint64_t Entity(const std::string& name, const std::string& area = "西湖区") {
    Exec(
        "INSERT INTO merchants (created_at, updated_at, name, number, area, assign_count) VALUES "
        "('2026-01-01 00:00:00+08:00', '2026-01-01 00:00:00+08:00', '" +
        name + "', 'M', '" + area + "', 0)");
    return static_cast<uint64_t>(Scalar("SELECT max(id) FROM merchants"));
  }
  // Every id drawn over `n` seeded draws (each one stored, then removed, so
  // the draws see the same registers).
  std::set<uint64_t> DrawnOver(int n, const store::DrawScope& scope = {}) {
    std::set<uint64_t> seen;
    for (int i = 0; i < n; ++i) {
      draw::Seed seed{static_cast<unsigned char>(i), 42};
      draw::AssignOptions o{&seed, [](store::DrawRecord&) { return base::Status::Ok(); }, scope};
      auto his = draw::DoAssign(o);
      EXPECT_TRUE(his.ok()) << his.error();
      if (!his.ok()) break;
      for (const auto& g : *his->Groups) {
        seen.insert(g.Leader.ID);
        for (const auto& p : *g.Inspectors) seen.insert(p.ID);
        for (const auto& m : *g.Merchants) seen.insert(1000000 + m.ID);
      }
      for (const char* t : {"inspact_his", "inspact_groups", "\"Group_Inspactor\"", "\"Group_Merchant\""}) {
        Exec(std::string("DELETE FROM ") + t);
      }
    }
    return seen;
  }
  Json Pools(const testing_support::Params& p = {}) {
    auto j = Call("/pools", p);
    EXPECT_TRUE(j["success"].get<bool>()) << last_body_;
    return j["data"];
  }
};

TEST_F(DrawRulesTest, PausedAndExpiredInspectorsAreNeverDrawn) {
  const uint64_t pausedLeader = Person("停", true, ", paused", ", 1");
  const uint64_t expired = Person("过期", false, ", validity", ", '2020.01.01-2025.12.31'");
  const uint64_t pausedWorker = Person("假", false, ", paused", ", 1");
  std::set<uint64_t> keep;
  for (const char* v : {"2099年12月31日", "长期", "看证件", ""}) {
    keep.insert(Person(std::string("在") + v, false, ", validity", std::string(", '") + v + "'"));
  }
  for (int i = 0; i < 3; ++i) Person("组长" + std::to_string(i), true, ", validity", ", '长期'");
  for (int i = 0; i < 4; ++i) Entity("单位" + std::to_string(i));
  SetCounts("1", "2", "1");
  ASSERT_TRUE(store::SaveCfg(store::kRuleValidity, "1").ok());

  auto p = Pools();
  EXPECT_EQ(p["Summary"],
            "可抽组长 3 人，执法人员 4 人，市场主体 4 户；排除：证件过期 1，暂停 2，近 0 天已抽 0；"
            "有效期限无法识别 2 人");
  const auto seen = DrawnOver(40);
  for (uint64_t id : {pausedLeader, expired, pausedWorker}) EXPECT_EQ(seen.count(id), 0u) << id;
  for (uint64_t id : keep) EXPECT_EQ(seen.count(id), 1u) << id;  // 40 draws of 2 among 4: each one seen

  // The rule off: the expired inspector is back; paused ones never are.
  ASSERT_TRUE(store::SaveCfg(store::kRuleValidity, "0").ok());
  EXPECT_EQ(Pools()["Inspactors"], 5);
  const auto off = DrawnOver(40);
  EXPECT_EQ(off.count(expired), 1u);
  EXPECT_EQ(off.count(pausedWorker), 0u);
}

// An entity drawn N days ago may be drawn again; one drawn N-1 days ago not.
TEST_F(DrawRulesTest, TheRestPeriodEndsOnItsLastDay) {
  Person("组长", true);
  std::vector<uint64_t> mcs;
  for (int i = 0; i < 4; ++i) mcs.push_back(Entity("单位" + std::to_string(i)));
  SetCounts("1", "0", "1");
  ASSERT_TRUE(store::SaveCfg(store::kRuleRestDays, "7").ok());
  // Two earlier draws: mcs[0] 7 days ago, mcs[1] 6 days ago.
  int his = 0;
  for (auto [mc, days] : {std::pair{mcs[0], 7}, {mcs[1], 6}}) {
    ++his;
    Exec("INSERT INTO inspact_his (id, created_at, updated_at, inspact_time, status) VALUES (" +
         std::to_string(his) + ", datetime('now'), datetime('now'), datetime('now', 'localtime', '-" +
         std::to_string(days) + " days') || '+00:00', 1)");
    Exec("INSERT INTO inspact_groups (id, his_id, leader_id) VALUES (" + std::to_string(his) + ", " +
         std::to_string(his) + ", 1)");
    Exec("INSERT INTO \"Group_Merchant\" VALUES (" + std::to_string(his) + ", " + std::to_string(mc) + ")");
  }
  auto p = Pools();
  EXPECT_EQ(p["Merchants"], 3);
  EXPECT_EQ(p["Rested"], 1);
  EXPECT_NE(p["Summary"].get<std::string>().find("近 7 天已抽 1"), std::string::npos) << p["Summary"];
  // Only draws of the fixture's own his rows are kept between seeded draws.
  std::set<uint64_t> seen;
  for (int i = 0; i < 30; ++i) {
    draw::Seed seed{static_cast<unsigned char>(i)};
    auto drawn = draw::DoAssign({&seed, [](store::DrawRecord&) { return base::Status::Ok(); }});
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    seen.insert((*drawn->Groups)[0].Merchants->at(0).ID);
    Exec("DELETE FROM inspact_his WHERE id > 2");
  }
  EXPECT_EQ(seen.count(mcs[1]), 0u);
  EXPECT_EQ(seen.count(mcs[0]), 1u);
  // A file from before the settings' ranges were checked may hold any number:
  // the longest rest then applies, it does not switch the rule off.
  for (const char* huge : {"9223372036854775807", "800000000000"}) {
    ASSERT_TRUE(store::SaveCfg(store::kRuleRestDays, huge).ok());
    EXPECT_EQ(Pools()["Rested"], 2) << huge;
  }
}

TEST_F(DrawRulesTest, TheScopeLimitsEachPool) {
  std::set<uint64_t> inScope;
  for (int i = 0; i < 3; ++i) {
    inScope.insert(Person("甲组长" + std::to_string(i), true, ", dept, catagory", ", '甲局', '食品'"));
    inScope.insert(Person("甲" + std::to_string(i), false, ", dept, catagory", ", '甲局', '食品'"));
    Person("乙" + std::to_string(i), false, ", dept, catagory", ", '乙局', '食品'");
    Person("丙" + std::to_string(i), false, ", dept, catagory", ", '甲局', '特种设备'");
    Person("乙组长" + std::to_string(i), true, ", dept, catagory", ", '乙局', '食品'");
    inScope.insert(1000000 + Entity("西" + std::to_string(i), "西湖区"));
    inScope.insert(1000000 + Entity("上" + std::to_string(i), "上城区"));
    Entity("滨" + std::to_string(i), "滨江区");
  }
  SetCounts("1", "1", "2");
  const store::DrawScope scope{{"上城区", "西湖区"}, {"甲局"}, {"食品"}};
  for (uint64_t id : DrawnOver(40, scope)) EXPECT_EQ(inScope.count(id), 1u) << id;
  auto p = Pools({{"areas", "西湖区,上城区"}, {"depts", "甲局"}, {"catagories", "食品"}});
  EXPECT_EQ(p["Leaders"], 3);
  EXPECT_EQ(p["Inspactors"], 3);
  EXPECT_EQ(p["Merchants"], 6);
  EXPECT_EQ(p["Areas"], Json::parse(R"(["上城区","滨江区","西湖区"])"));
  EXPECT_EQ(p["Depts"], Json::parse(R"(["乙局","甲局"])"));
  // "/assign" takes the same parameters, and the proof records the scope.
  auto j = Call("/assign", {{"areas", "滨江区"}, {"depts", "乙局"}});
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  const auto& g = j["data"]["Groups"][0];
  EXPECT_EQ(g["Leader"]["Dept"], "乙局");
  for (const auto& m : g["Merchants"]) EXPECT_EQ(m["Area"], "滨江区");
  EXPECT_NE(draw_testing::Text("SELECT body FROM draw_records ORDER BY seq DESC LIMIT 1")
                .find(R"("scope":{"areas":["滨江区"],"catagories":[],"depts":["乙局"]})"),
            std::string::npos);
  // The history tells the same terms, for the printout.
  EXPECT_EQ(Call("/showHis", {{"id", std::to_string(j["data"]["ID"].get<uint64_t>())}})["data"]["Terms"],
            Json::parse(R"({"Known":true,"Validity":false,"RestDays":0,"YearLimit":0,"Areas":["滨江区"],)"
                        R"("Depts":["乙局"],"Categories":[],"Mode":"count","Classes":[]})"));
}

// The scope chosen on the page is kept as settings: "/saveCfg" stores it as
// a clean list, "/cfgs" gives it back, and a draw without scope parameters
// takes it, as it takes the rules.
TEST_F(DrawRulesTest, TheKeptScopeIsTheDrawsScope) {
  for (int i = 0; i < 2; ++i) {
    Person("甲组长" + std::to_string(i), true, ", dept", ", '甲局'");
    Person("乙组长" + std::to_string(i), true, ", dept", ", '乙局'");
    Entity("西" + std::to_string(i), "西湖区");
    Entity("滨" + std::to_string(i), "滨江区");
  }
  const testing_support::Params counts = {
      {"GROUP_COUNT", "2"}, {"INSPACTOR_COUNT", "0"}, {"MAERCHENT_COUNT", "1"}};
  struct Case {
    const char* what;
    testing_support::Params scope;           // the scope members sent to "/saveCfg"
    const char *areas, *depts, *categories;  // as kept
  } cases[] = {
      {"chosen, with blanks and a repeat",
       {{"SCOPE_AREAS", " 西湖区,,西湖区 "}, {"SCOPE_DEPTS", "甲局"}},
       "西湖区",
       "甲局",
       ""},
      {"not sent: kept as it was", {}, "西湖区", "甲局", ""},
      {"cleared", {{"SCOPE_AREAS", ""}, {"SCOPE_DEPTS", ""}}, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::Params params = counts;
    params.insert(c.scope.begin(), c.scope.end());
    ASSERT_EQ(Call("/saveCfg", params)["msg"], "保存成功");
    const Json cfg = Call("/cfgs")["data"];
    EXPECT_EQ(cfg["SCOPE_AREAS"], c.areas);
    EXPECT_EQ(cfg["SCOPE_DEPTS"], c.depts);
    EXPECT_EQ(cfg["SCOPE_CATAGORIES"], c.categories);
    // The pools shown before a draw and the draw itself follow it.
    EXPECT_EQ(Pools()["Merchants"], std::string(c.areas).empty() ? 4 : 2);
    auto j = Call("/assign");
    ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
    for (const auto& g : j["data"]["Groups"]) {
      if (*c.depts) EXPECT_EQ(g["Leader"]["Dept"], c.depts);
      for (const auto& m : g["Merchants"]) {
        if (*c.areas) EXPECT_EQ(m["Area"], c.areas);
      }
    }
  }
  // Parameters given to "/assign" still win over the kept scope.
  ASSERT_EQ(Call("/saveCfg", {{"GROUP_COUNT", "2"},
                              {"INSPACTOR_COUNT", "0"},
                              {"MAERCHENT_COUNT", "1"},
                              {"SCOPE_AREAS", "西湖区"}})["msg"],
            "保存成功");
  auto j = Call("/assign", {{"areas", "滨江区"}});
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  for (const auto& g : j["data"]["Groups"]) EXPECT_EQ(g["Merchants"][0]["Area"], "滨江区");
}

TEST_F(DrawRulesTest, ADrawThatCannotBeCompletedNamesTheRule) {
  Person("组长", true);
  Person("停", true, ", paused", ", 1");
  Person("过期组长", true, ", validity", ", '2001-01-01'");
  Person("员", false);
  Entity("单位", "西湖区");
  Entity("外", "滨江区");
  ASSERT_TRUE(store::SaveCfg(store::kRuleValidity, "1").ok());
  SetCounts("2", "0", "0");
  EXPECT_EQ(Call("/assign")["msg"], "抽取失败:组长人数不足，无法抽取（排除：证件过期 1，暂停 1）");
  SetCounts("1", "0", "2");
  EXPECT_EQ(Call("/assign", {{"areas", "西湖区"}})["msg"],
            "抽取失败:被抽检单位数量不足，无法抽取（排除：限定地区）");
  EXPECT_EQ(Scalar("SELECT count(*) FROM inspact_his"), 0);
}

}  // namespace
