#include "store/users.h"

#include <gtest/gtest.h>

#include "store/fault_plan.h"
#include "store/schema.h"
#include "testing/route_fixture.h"

namespace {

using testing_support::RouteTest;

TEST(Md5, KnownDigests) {
  EXPECT_EQ(store::Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(store::Md5("840517"), "b8972a361d3c231f065f40d31f23373f");
  EXPECT_EQ(store::Md5("\xe5\xaf\x86").size(), 32u);
}

class LoginTest : public RouteTest {
 protected:
  bool LoginOnSetUp() const override { return false; }
};

TEST_F(LoginTest, LoginAnswers) {
  struct Case {
    httplib::Params params;
    const char* msg;
    bool cookie;
  } cases[] = {
      {{{"name", "admin"}, {"pwd", "840517"}}, "登录成功", true},
      {{{"name", "admin"}, {"pwd", "wrong"}}, "用户名或密码错误。", false},
      {{{"name", "Admin"}, {"pwd", "840517"}}, "用户名或密码错误。", false},  // letter case counts
      {{{"name", "admin"}, {"pwd", ""}}, "登录失败,用户名和密码必须输入", false},
      {{{"pwd", "840517"}}, "登录失败,用户名和密码必须输入", false},
  };
  for (const auto& c : cases) {
    auto r = Get("/login", c.params);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    auto j = nlohmann::json::parse(r->body);
    EXPECT_EQ(j["msg"], c.msg);
    EXPECT_EQ(j["success"], c.cookie);
    EXPECT_EQ(r->has_header("Set-Cookie"), c.cookie) << c.msg;
  }
}

TEST_F(LoginTest, OperationsWaitForTheLogin) {
  auto r = Get("/assign");
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(Get("/changePwd", {{"pwd", "840517"}, {"newPwd", "x"}})->status, 401);
  Login();
  EXPECT_EQ(Get("/cfgs")->status, 200);
}

TEST_F(RouteTest, ChangePasswordAnswersAndSurvivesARestart) {
  struct Case {
    httplib::Params params;
    const char* msg;
  } cases[] = {
      {{{"pwd", "840517"}, {"newPwd", ""}}, "用户名和密码必须输入"},
      {{{"newPwd", "abc"}}, "用户名和密码必须输入"},
      {{{"pwd", "nope"}, {"newPwd", "abcdefgh"}}, "旧密码输入错误"},
      {{{"pwd", "840517"}, {"newPwd", "新的密码1234"}, {"name", "someone"}}, "更改成功"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call("/changePwd", c.params)["msg"], c.msg);
  ASSERT_TRUE(store::PrepareDatabase().ok());  // a restart seeds nothing over it
  EXPECT_TRUE(*store::CheckPwd("admin", "新的密码1234"));
  EXPECT_FALSE(*store::CheckPwd("admin", "840517"));
  EXPECT_EQ(Call("/login", {{"name", "admin"}, {"pwd", "840517"}})["msg"], "用户名或密码错误。");
  EXPECT_EQ(Call("/login", {{"name", "admin"}, {"pwd", "新的密码1234"}})["msg"], "登录成功");
}

TEST_F(RouteTest, PasswordChangeThatCannotWriteIsAFailure) {
  nlohmann::json j;
  {
    store::FaultPlan plan({"UPDATE users"});
    j = Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "abcdefgh"}});
  }
  EXPECT_FALSE(j["success"].get<bool>());
  EXPECT_TRUE(*store::CheckPwd("admin", "840517"));
}

}  // namespace
