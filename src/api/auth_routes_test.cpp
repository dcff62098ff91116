// "/login" with the brake on guessing and the initial-password notice.
#include <gtest/gtest.h>

#include "testing/log_capture.h"
#include "testing/route_fixture.h"

namespace {

class LoginRouteTest : public testing_support::RouteTest {
 protected:
  bool LoginOnSetUp() const override { return false; }
  void SetUp() override {
    RouteTest::SetUp();
    server_->logins().SetClock([this] { return now_; });
  }

  // Logs in with `pwd`; returns the envelope, and the cookie in `cookie`.
  nlohmann::ordered_json Login(const std::string& pwd, std::string* cookie = nullptr) {
    auto r = client_->Post("/login", httplib::Params{{"name", "admin"}, {"pwd", pwd}});
    if (!r) return nlohmann::ordered_json::object();
    if (cookie) *cookie = r->get_header_value("Set-Cookie");
    return nlohmann::ordered_json::parse(r->body, nullptr, false);
  }

  std::chrono::steady_clock::time_point now_{};
};

TEST_F(LoginRouteTest, GuessingIsBrakedAndTheRightPasswordGetsInAfterTheBackOff) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("000000")["msg"], "用户名或密码错误。") << i;
  testing_support::LogCapture log;
  std::string cookie;
  auto refused = Login("840517", &cookie);
  EXPECT_EQ(refused["msg"], "登录失败次数过多，请稍后再试");
  EXPECT_FALSE(refused["success"].get<bool>());
  EXPECT_EQ(cookie, "");
  EXPECT_NE(log.Text().find("level=error"), std::string::npos);
  EXPECT_EQ(log.Text().find("bad PWD"), std::string::npos);  // the password was not checked

  now_ += std::chrono::seconds(1);
  auto in = Login("840517", &cookie);
  EXPECT_EQ(in["msg"], "登录成功");
  EXPECT_NE(cookie, "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Login("000000")["msg"], "用户名或密码错误。") << i;  // count reset
}

TEST_F(LoginRouteTest, TellsWhetherThePasswordIsStillTheInitialOne) {
  std::string cookie;
  auto first = Login("840517", &cookie);
  EXPECT_EQ(first.dump(), R"({"msg":"登录成功","code":0,"success":true,"data":{"InitialPassword":true},)"
                          R"("pagger":{"total":0,"pageSize":0,"currentPage":0}})");
  sid_ = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "271828"}})["msg"], "更改成功");
  auto after = Login("271828");
  EXPECT_EQ(after["msg"], "登录成功");
  EXPECT_EQ(after["data"], nlohmann::ordered_json({{"InitialPassword", false}}));
  EXPECT_EQ(Login("840517")["msg"], "用户名或密码错误。");
}

}  // namespace
