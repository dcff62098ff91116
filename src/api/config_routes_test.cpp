/*
 * Drives the settings routes through the route fixture and checks both the answer and what the
 * store holds afterwards. The seeded counts, 3 groups and 4 merchants, serve as the sign that
 * nothing was changed, so tests of refused or failed saves send other numbers. Some tests go on to
 * the draw or to the database itself, to show what a saved value leads to.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/internal/fault_plan.h"
#include "testing/route_fixture.h"

namespace {

using testing_support::RouteTest;

class SettingsRoutes : public RouteTest {};

TEST_F(SettingsRoutes, FreshDatabaseAnswersTheSeededSettings) {
  auto j = Call("/cfgs", {{"t", "123"}});
  // Compares the raw body, so the order of the keys, their spelling and the text form of the
  // numbers are all fixed here. A new setting has to be added to this string.
  EXPECT_EQ(
      last_body_,
      R"({"msg":"获取成功","code":0,"success":true,"data":{"DRAW_MODE":"count","GROUP_COUNT":"3","INSPACTOR_COUNT":"3","MAERCHENT_COUNT":"4","ORG_NAME":"","RATIO_A":"3","RATIO_B":"3","RATIO_C":"3","RATIO_D":"3","RATIO_NONE":"3","RULE_REST_DAYS":"0","RULE_VALIDITY":"0","RULE_YEAR_LIMIT":"0","SCOPE_AREAS":"","SCOPE_CATAGORIES":"","SCOPE_DEPTS":""},"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
}

TEST_F(SettingsRoutes, SaveCfgStoresTextAsGiven) {
  auto j = Call("/saveCfg", {{"GROUP_COUNT", "5"}, {"INSPACTOR_COUNT", "2"}, {"MAERCHENT_COUNT", "abc"}});
  EXPECT_EQ(j["msg"], "保存成功");
  EXPECT_TRUE(j["success"].get<bool>());
  auto cfg = store::GetCfg();
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ((*cfg)["GROUP_COUNT"], "5");
  EXPECT_EQ((*cfg)["INSPACTOR_COUNT"], "2");
  // "/saveCfg" tests the three counts only for being empty, so text that is no number is stored as
  // it came.
  EXPECT_EQ((*cfg)["MAERCHENT_COUNT"], "abc");
}

// "/saveCfg" stores a group count that makes no draw; the draw refuses it and
// stores nothing: no history row, no document.
TEST_F(SettingsRoutes, ACountSavedAsTypedIsRefusedByTheDraw) {
  // The last value is a full-width digit: it looks like a 5, but is refused like the others.
  for (const char* typed : {"abc", "0", "-3", "2.5", "５"}) {
    SCOPED_TRACE(typed);
    auto saved =
        Call("/saveCfg", {{"GROUP_COUNT", typed}, {"INSPACTOR_COUNT", "1"}, {"MAERCHENT_COUNT", "1"}});
    EXPECT_EQ(saved["msg"], "保存成功");
    EXPECT_EQ(Call("/cfgs")["data"]["GROUP_COUNT"], typed);
    auto drawn = Call("/assign");
    EXPECT_EQ(drawn["msg"], "抽取失败:分组数量必须是大于0的整数");
    EXPECT_FALSE(drawn["success"].get<bool>());
    EXPECT_TRUE(drawn["data"].is_null());
  }
  auto db = store::OpenDb();
  ASSERT_TRUE(db.ok());
  EXPECT_EQ((*db)->execAndGet("SELECT count(*) FROM inspact_his").getInt64(), 0);
  // A missing directory and an empty one both count as no document written.
  EXPECT_TRUE(!std::filesystem::exists("doc") || std::filesystem::is_empty("doc"));
}

TEST_F(SettingsRoutes, SaveCfgWithAMissingOrEmptyValueChangesNothing) {
  // The first two cases carry a good GROUP_COUNT, so a handler that stored each value as it read
  // it would leave a 5 behind.
  const testing_support::Params cases[] = {
      {{"GROUP_COUNT", "5"}, {"INSPACTOR_COUNT", ""}, {"MAERCHENT_COUNT", "6"}},  // empty
      {{"GROUP_COUNT", "5"}, {"MAERCHENT_COUNT", "6"}},                           // missing
      {},                                                                         // none
  };
  for (const auto& params : cases) {
    auto j = Call("/saveCfg", params);
    EXPECT_EQ(j["msg"], "保存配置失败，输入数据无效");
    EXPECT_FALSE(j["success"].get<bool>());
  }
  auto cfg = store::GetCfg();
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ((*cfg)["GROUP_COUNT"], "3");
  EXPECT_EQ((*cfg)["MAERCHENT_COUNT"], "4");
}

TEST_F(SettingsRoutes, SaveCfgIsAcceptedAsAFormBody) {
  auto r = PostForm("/saveCfg", {{"GROUP_COUNT", "7"}, {"INSPACTOR_COUNT", "1"}, {"MAERCHENT_COUNT", "2"}});
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("保存成功"), std::string::npos);
  EXPECT_EQ(store::GetCfg()->at("GROUP_COUNT"), "7");
}

TEST_F(SettingsRoutes, SavedValuesSurviveARestartAndADeletedRowIsSeededAgain) {
  ASSERT_TRUE(store::SaveCfg("GROUP_COUNT", "9").ok());
  ASSERT_TRUE(store::SaveCfg("MAERCHENT_COUNT", "8").ok());
  {
    // The inner block lets go of this connection before PrepareDatabase runs.
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    (*db)->exec("DELETE FROM configs WHERE name='MAERCHENT_COUNT'");
  }
  // Takes the place of a restart. Only the missing row is seeded: the saved 9 stays, while the
  // deleted 8 comes back as the seed's 4.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  auto cfg = store::GetCfg();
  EXPECT_EQ((*cfg)["GROUP_COUNT"], "9");
  EXPECT_EQ((*cfg)["MAERCHENT_COUNT"], "4");
}

TEST_F(SettingsRoutes, SaveCfgThatCannotWriteAnswersAFailure) {
  nlohmann::json j;
  {
    // The commit fails as when another connection held the file.
    store::FaultPlan plan({"COMMIT"});
    j = Call("/saveCfg", {{"GROUP_COUNT", "5"}, {"INSPACTOR_COUNT", "2"}, {"MAERCHENT_COUNT", "6"}});
    // Shows that the planned fault was really met, so the failure answered is that of the commit.
    // The plan ends with the block, and GetCfg below reads without it.
    EXPECT_GT(plan.hits(), 0);
  }
  EXPECT_EQ(j["msg"], "保存失败");
  EXPECT_FALSE(j["success"].get<bool>());
  EXPECT_EQ(store::GetCfg()->at("GROUP_COUNT"), "3");
}

}  // namespace
