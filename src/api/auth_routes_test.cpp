// "/login" with the brake on guessing and the initial-password notice.
#include <gtest/gtest.h>
#include <httplib.h>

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
  EXPECT_EQ(refused["msg"], "登录失败次数过多，请1秒后再试");
  EXPECT_FALSE(refused["success"].get<bool>());
  EXPECT_EQ(cookie, "");
  EXPECT_NE(log.Text().find("level=error"), std::string::npos);
  EXPECT_EQ(log.Text().find("bad PWD"), std::string::npos);  // the password was not checked

  now_ += std::chrono::seconds(1);
  auto in = Login("840517", &cookie);
  EXPECT_EQ(in["msg"], "登录成功");
  EXPECT_NE(cookie, "");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("000000")["msg"], "用户名或密码错误。") << i;  // count reset
}

TEST_F(LoginRouteTest, TellsWhetherThePasswordIsStillTheInitialOneAndHandsTheToken) {
  std::string cookie;
  auto first = Login("840517", &cookie);
  EXPECT_EQ(first["msg"], "登录成功");
  EXPECT_EQ(first["data"]["InitialPassword"], true);
  const std::string token = first["data"]["Token"];
  EXPECT_EQ(token.size(), 32u);  // 128 bits in hex
  EXPECT_EQ(cookie.find(token), std::string::npos);
  sid_ = cookie.substr(0, cookie.find(';'));
  token_ = token;
  EXPECT_EQ(Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "27182818"}})["msg"], "更改成功");
  auto after = Login("27182818");
  EXPECT_EQ(after["msg"], "登录成功");
  EXPECT_EQ(after["data"]["InitialPassword"], false);
  EXPECT_EQ(Login("840517")["msg"], "用户名或密码错误。");
}

// A new password is long enough and new; a wrong old one is braked as a login is.
TEST_F(LoginRouteTest, PasswordChangeRules) {
  std::string cookie;
  token_ = Login("840517", &cookie)["data"]["Token"];
  sid_ = cookie.substr(0, cookie.find(';'));
  struct Case {
    const char* pwd;
    const char* newPwd;
    const char* msg;
  } cases[] = {
      {"840517", "1234567", "新密码至少需要8个字符"},
      {"840517", "新密码七个字符", "新密码至少需要8个字符"},
      {"840517", "840517", "新密码至少需要8个字符"},
      {"wrong", "abcdefgh", "旧密码输入错误"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Call("/changePwd", {{"pwd", c.pwd}, {"newPwd", c.newPwd}})["msg"], c.msg);
  // Once changed, the current password is refused as the new one.
  ASSERT_EQ(Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "abcdefgh"}})["msg"], "更改成功");
  EXPECT_EQ(Call("/changePwd", {{"pwd", "abcdefgh"}, {"newPwd", "abcdefgh"}})["msg"],
            "新密码不能与当前密码相同");

  // Guessing the old password meets the login's brake.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Call("/changePwd", {{"pwd", "guess"}, {"newPwd", "zzzzzzzz"}})["msg"], "旧密码输入错误") << i;
  EXPECT_EQ(Call("/changePwd", {{"pwd", "abcdefgh"}, {"newPwd", "zzzzzzzz"}})["msg"],
            "密码错误次数过多，请1秒后再试");
  EXPECT_EQ(Login("abcdefgh")["msg"], "登录失败次数过多，请1秒后再试");
  now_ += std::chrono::seconds(1);
  EXPECT_EQ(Call("/changePwd", {{"pwd", "abcdefgh"}, {"newPwd", "zzzzzzzz"}})["msg"], "更改成功");
}

// The desktop window's login (its key sent) is not held back by the brake
// that another program's guesses set off; a wrong key is no key.
TEST_F(LoginRouteTest, TheWindowIsNotLockedOut) {
  for (int i = 0; i < 8; ++i) Login("000000");
  EXPECT_EQ(Login("840517")["msg"], "登录失败次数过多，请1秒后再试");
  auto window = [&](const std::string& key) {
    auto r = client_->Post("/login", {{"X-Lotvane-Window", key}},
                           httplib::Params{{"name", "admin"}, {"pwd", "840517"}});
    return r ? nlohmann::ordered_json::parse(r->body, nullptr, false) : nlohmann::ordered_json::object();
  };
  EXPECT_EQ(window(std::string(32, 'a'))["msg"], "登录失败次数过多，请1秒后再试");
  EXPECT_EQ(window(server_->windowKey())["msg"], "登录成功");
}

// A change ends every other session; the one that made it goes on.
TEST_F(LoginRouteTest, PasswordChangeEndsOtherSessions) {
  std::string other;
  const std::string otherToken = Login("840517", &other)["data"]["Token"];
  std::string cookie;
  token_ = Login("840517", &cookie)["data"]["Token"];
  sid_ = cookie.substr(0, cookie.find(';'));
  ASSERT_EQ(Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "abcdefgh"}})["msg"], "更改成功");
  EXPECT_EQ(Call("/cfgs")["success"], true);
  auto r =
      client_->Get("/cfgs", {{"Cookie", other.substr(0, other.find(';'))}, {"X-Lotvane-Token", otherToken}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
}

}  // namespace
