// The test seam of the store: a plan fails the statements it names at once,
// with the kind it was given, lets the others run, and ends with its object.
#include "store/internal/fault_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "store/settings.h"
#include "store/test_database.h"

namespace {

TEST(FaultPlan, FailsTheNamedStatementsWithTheChosenKindAndLetsTheRestRun) {
  store::testing::TempDatabase file;
  ASSERT_TRUE(file.status().ok()) << file.status().error();
  struct Case {
    const char* statement;
    base::ErrorKind kind;
    bool readsRun;  // a read of the settings still works under the plan
  } cases[] = {
      {"UPDATE configs", base::ErrorKind::kBusy, true},
      {"COMMIT", base::ErrorKind::kIo, true},  // the update ran, then is rolled back
      {"BEGIN", base::ErrorKind::kFailed, true},
      {"READ configs", base::ErrorKind::kNotFound, false},  // also the WHERE of the update
      {"*", base::ErrorKind::kUnavailable, false},          // the handle cannot even be set up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    {
      store::FaultPlan plan({c.statement}, c.kind);
      base::Status saved = store::SaveCfg(store::kGroupCount, "7");
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.kind(), c.kind);
      EXPECT_NE(saved.error().find(std::string("[fault: ") + c.statement + "]"), std::string::npos)
          << saved.error();
      EXPECT_GT(plan.hits(), 0);
      EXPECT_EQ(store::GetCfg().ok(), c.readsRun);
    }
    auto cfg = store::GetCfg();
    ASSERT_TRUE(cfg.ok()) << cfg.error();
    EXPECT_EQ(cfg->at(store::kGroupCount), "3");
  }
  EXPECT_TRUE(store::SaveCfg(store::kGroupCount, "7").ok());
  EXPECT_EQ(store::GetCfg()->at(store::kGroupCount), "7");
}

}  // namespace
