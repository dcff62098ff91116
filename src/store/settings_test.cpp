/*
 * Checks the settings through the HTTP routes and, behind them, through store::GetCfg. The cases
 * start from the seeded counts 3, 3 and 4, so a write that must not happen shows as a seeded value
 * still in place. A failed write is provoked with a FaultPlan, a restart by calling
 * PrepareDatabase again.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include "store/fault_plan.h"
#include "testing/route_fixture.h"

namespace {

using testing_support::RouteTest;

// The whole body is compared as text, key order included. initCfg seeds more settings than the
// five this route answers.
TEST_F(RouteTest, FreshDatabaseAnswersTheSeededSettings) {
  auto j = Call("/cfgs", {{"t", "123"}});
  EXPECT_EQ(
      last_body_,
      R"({"msg":"获取成功","code":0,"success":true,"data":{"GROUP_COUNT":"3","INSPACTOR_COUNT":"3","MAERCHENT_COUNT":"4","RULE_REST_DAYS":"0","RULE_VALIDITY":"0"},"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
}

TEST_F(RouteTest, SaveCfgStoresTextAsGiven) {
  auto j = Call("/saveCfg", {{"GROUP_COUNT", "5"}, {"INSPACTOR_COUNT", "2"}, {"MAERCHENT_COUNT", "abc"}});
  EXPECT_EQ(j["msg"], "保存成功");
  EXPECT_TRUE(j["success"].get<bool>());
  auto cfg = store::GetCfg();
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ((*cfg)["GROUP_COUNT"], "5");
  EXPECT_EQ((*cfg)["INSPACTOR_COUNT"], "2");
  EXPECT_EQ((*cfg)["MAERCHENT_COUNT"], "abc");
}

// In the first case GROUP_COUNT 5 is good by itself, yet 3 must remain: one bad value stops the
// whole save.
TEST_F(RouteTest, SaveCfgWithAMissingOrEmptyValueChangesNothing) {
  const httplib::Params cases[] = {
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

TEST_F(RouteTest, SaveCfgIsAcceptedAsAFormBody) {
  auto r = PostForm("/saveCfg", {{"GROUP_COUNT", "7"}, {"INSPACTOR_COUNT", "1"}, {"MAERCHENT_COUNT", "2"}});
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("保存成功"), std::string::npos);
  EXPECT_EQ(store::GetCfg()->at("GROUP_COUNT"), "7");
}

TEST_F(RouteTest, SavedValuesSurviveARestartAndADeletedRowIsSeededAgain) {
  ASSERT_TRUE(store::SaveCfg("GROUP_COUNT", "9").ok());
  ASSERT_TRUE(store::SaveCfg("MAERCHENT_COUNT", "8").ok());
  {
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    (*db)->exec("DELETE FROM configs WHERE name='MAERCHENT_COUNT'");
  }
  // The row is really gone, not soft-deleted, so preparing again seeds 4 for it; the 9 is in a row
  // that still exists and stays.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  auto cfg = store::GetCfg();
  EXPECT_EQ((*cfg)["GROUP_COUNT"], "9");
  EXPECT_EQ((*cfg)["MAERCHENT_COUNT"], "4");
}

TEST_F(RouteTest, SaveCfgThatCannotWriteAnswersAFailure) {
  nlohmann::json j;
  {
    // The commit fails as when another connection held the file.
    store::FaultPlan plan({"COMMIT"});
    j = Call("/saveCfg", {{"GROUP_COUNT", "5"}, {"INSPACTOR_COUNT", "2"}, {"MAERCHENT_COUNT", "6"}});
    // Without a hit the failure would have come from elsewhere and the case would prove nothing.
    EXPECT_GT(plan.hits(), 0);
  }
  EXPECT_EQ(j["msg"], "保存失败");
  EXPECT_FALSE(j["success"].get<bool>());
  EXPECT_EQ(store::GetCfg()->at("GROUP_COUNT"), "3");
}

}  // namespace
