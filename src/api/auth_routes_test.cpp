// "/login" with the brake on guessing and the initial-password notice.
#include <gtest/gtest.h>
#include <httplib.h>

#include "draw/test_registers.h"
#include "platform/crypto.h"
#include "platform/process.h"
#include "store/internal/fault_plan.h"
#include "store/schema.h"
#include "store/users.h"
#include "testing/log_capture.h"
#include "testing/route_fixture.h"

namespace {

// Runs the login guard on a clock that the tests move by hand, so a back-off passes without
// sleeping and never runs out by itself.
class LoginRouteTest : public testing_support::RouteTest {
 protected:
  // The tests make their own logins, because they need the cookie and token of each one.
  bool LoginOnSetUp() const override { return false; }
  void SetUp() override {
    RouteTest::SetUp();
    // The clock reads now_ at each call, so moving now_ later in a test takes effect at once.
    server_->logins().SetClock([this] { return now_; });
  }

  // Logs in with `pwd`; returns the envelope, and the cookie in `cookie`.
  nlohmann::ordered_json Login(const std::string& pwd, std::string* cookie = nullptr) {
    // Leaves sid_ and token_ alone; a test that goes on with this session through Call sets them
    // itself.
    auto r = client_->Post("/login", httplib::Params{{"name", "admin"}, {"pwd", pwd}});
    if (!r) return nlohmann::ordered_json::object();
    if (cookie) *cookie = r->get_header_value("Set-Cookie");
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw, and
    // the test fails at its own expectation.
    return nlohmann::ordered_json::parse(r->body, nullptr, false);
  }

  std::chrono::steady_clock::time_point now_{};
};

// Five wrong passwords are still answered as wrong; the sixth try is refused even though its
// password is right.
TEST_F(LoginRouteTest, GuessingIsBrakedAndTheRightPasswordGetsInAfterTheBackOff) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("000000")["msg"], "用户名或密码错误。") << i;
  // Capturing starts after the five wrong guesses, so their log lines cannot disturb the search
  // for "bad PWD" below.
  testing_support::LogCapture log;
  std::string cookie;
  auto refused = Login("840517", &cookie);
  EXPECT_EQ(refused["msg"], "登录失败次数过多，请1秒后再试");
  EXPECT_FALSE(refused["success"].get<bool>());
  EXPECT_EQ(cookie, "");
  EXPECT_NE(log.Text().find("level=error"), std::string::npos);
  EXPECT_EQ(log.Text().find("bad PWD"), std::string::npos);  // the password was not checked

  // Exactly the announced second passes, which must be enough for the next try to be checked.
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
  // The token is a second proof beside the cookie, so the cookie must not give it away.
  EXPECT_EQ(cookie.find(token), std::string::npos);
  // Keeps the name=value pair and drops the attributes: "k=v; Path=/" becomes "k=v".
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
  // The length rule answers first. Seven Chinese characters are too short despite their 21 bytes,
  // and "840517" as its own successor is refused for its length, not for being the same. Only the
  // "wrong" case reaches the password check, so the brake stays off here.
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
  // At eight characters this password passes the length rule, so the rule against keeping the same
  // one gets to answer.
  EXPECT_EQ(Call("/changePwd", {{"pwd", "abcdefgh"}, {"newPwd", "abcdefgh"}})["msg"],
            "新密码不能与当前密码相同");

  // Guessing the old password meets the login's brake.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Call("/changePwd", {{"pwd", "guess"}, {"newPwd", "zzzzzzzz"}})["msg"], "旧密码输入错误") << i;
  // The old password is right this time, so the refusal comes from the brake and not from the
  // check.
  EXPECT_EQ(Call("/changePwd", {{"pwd", "abcdefgh"}, {"newPwd", "zzzzzzzz"}})["msg"],
            "密码错误次数过多，请1秒后再试");
  // Login and password change count on one guard: wrong tries at the one hold back the other as
  // well.
  EXPECT_EQ(Login("abcdefgh")["msg"], "登录失败次数过多，请1秒后再试");
  now_ += std::chrono::seconds(1);
  EXPECT_EQ(Call("/changePwd", {{"pwd", "abcdefgh"}, {"newPwd", "zzzzzzzz"}})["msg"], "更改成功");
}

// The desktop window's login (its key sent) is not held back by the brake
// that another program's guesses set off; a wrong key is no key.
TEST_F(LoginRouteTest, TheWindowIsNotLockedOut) {
  // Five of the eight are checked and three are refused. The next answer still names one second,
  // so refused tries do not lengthen the wait.
  for (int i = 0; i < 8; ++i) Login("000000");
  EXPECT_EQ(Login("840517")["msg"], "登录失败次数过多，请1秒后再试");
  auto window = [&](const std::string& key) {
    auto r = client_->Post("/login", {{"X-Lotvane-Window", key}},
                           httplib::Params{{"name", "admin"}, {"pwd", "840517"}});
    return r ? nlohmann::ordered_json::parse(r->body, nullptr, false) : nlohmann::ordered_json::object();
  };
  // Has the length of a token but is not the key, so this login goes through the guard like any
  // other.
  EXPECT_EQ(window(std::string(32, 'a'))["msg"], "登录失败次数过多，请1秒后再试");
  // The clock has not moved and the back-off is still running; the key alone makes the difference.
  EXPECT_EQ(window(server_->windowKey())["msg"], "登录成功");
}

// A change ends every other session; the one that made it goes on.
TEST_F(LoginRouteTest, PasswordChangeEndsOtherSessions) {
  // Two logins of the same user give two separate sessions, each with its own cookie and token.
  std::string other;
  const std::string otherToken = Login("840517", &other)["data"]["Token"];
  std::string cookie;
  token_ = Login("840517", &cookie)["data"]["Token"];
  sid_ = cookie.substr(0, cookie.find(';'));
  ASSERT_EQ(Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "abcdefgh"}})["msg"], "更改成功");
  EXPECT_EQ(Call("/cfgs")["success"], true);
  // Sends both the cookie and the token of the other session, so the 401 comes from the session
  // having ended and not from a missing header.
  auto r =
      client_->Get("/cfgs", {{"Cookie", other.substr(0, other.find(';'))}, {"X-Lotvane-Token", otherToken}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
}

// 退出登录 ends the session on the service: its cookie and token no longer
// work, while another session goes on.
TEST_F(LoginRouteTest, LogoutEndsTheSession) {
  std::string other;
  const std::string otherToken = Login("840517", &other)["data"]["Token"];
  std::string cookie;
  token_ = Login("840517", &cookie)["data"]["Token"];
  sid_ = cookie.substr(0, cookie.find(';'));
  ASSERT_EQ(Call("/logout")["msg"], "已退出登录");
  // Get hands back the raw response, needed here for the HTTP status, where Call gives the parsed
  // envelope.
  auto mine = Get("/cfgs");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->status, 401);
  auto r =
      client_->Get("/cfgs", {{"Cookie", other.substr(0, other.find(';'))}, {"X-Lotvane-Token", otherToken}});
  ASSERT_TRUE(r);
  // Logging out ends one session only, unlike a password change, which ends all but the caller's.
  EXPECT_EQ(r->status, 200);
}

// The login's answers and the password routes against the stored forms.
class LoginAnswers : public testing_support::RouteTest {
 protected:
  // Starts logged out, so that the tests can see what is answered before a login.
  bool LoginOnSetUp() const override { return false; }
};

// Keeps the fixture's login during set-up, so the tests can call /changePwd at once.
class PasswordRoutes : public testing_support::RouteTest {};

// The admin's stored password form.
std::string StoredPwd() { return draw_testing::Text("SELECT pwd FROM users WHERE name = 'admin'"); }
// Puts the form into the row as it is, without digesting it. The value is pasted into the SQL
// text, so it must not contain a single quote.
void SetStoredPwd(const std::string& pwd) {
  draw_testing::Exec("UPDATE users SET pwd = '" + pwd + "' WHERE name = 'admin'");
}
// rfind from position 0 can match only at the start, so this is a prefix test. The rounds belong
// to the prefix: a form with 1000 rounds is not current.
bool IsCurrentForm(const std::string& stored) { return stored.rfind("pbkdf2-sha256$100000$", 0) == 0; }

TEST_F(LoginAnswers, LoginAnswers) {
  struct Case {
    testing_support::Params params;
    const char* msg;
    // Serves as the expected "success" too, since a cookie is set only by a login that succeeds.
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
    // A refused login is still a 200; the envelope carries the outcome, not the HTTP status.
    EXPECT_EQ(r->status, 200);
    auto j = nlohmann::json::parse(r->body);
    EXPECT_EQ(j["msg"], c.msg);
    EXPECT_EQ(j["success"], c.cookie);
    EXPECT_EQ(r->HasHeader("Set-Cookie"), c.cookie) << c.msg;
  }
}

TEST_F(LoginAnswers, OperationsWaitForTheLogin) {
  auto r = Get("/assign");
  EXPECT_EQ(r->status, 401);
  // The new password "x" is too short as well, yet the answer is 401: the session is looked at
  // before the handler's own rules.
  EXPECT_EQ(Get("/changePwd", {{"pwd", "840517"}, {"newPwd", "x"}})->status, 401);
  Login();
  EXPECT_EQ(Get("/cfgs")->status, 200);
}

TEST_F(PasswordRoutes, ChangePasswordAnswersAndSurvivesARestart) {
  // The cases run in order on one database, so the one that succeeds must be last. Its new
  // password has exactly eight characters, the least allowed, and its extra name is ignored.
  struct Case {
    testing_support::Params params;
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

TEST_F(PasswordRoutes, PasswordChangeThatCannotWriteIsAFailure) {
  nlohmann::json j;
  {
    // The fault is limited to this block, so the plan is gone before the stored password is
    // checked below.
    store::FaultPlan plan({"UPDATE users"});
    j = Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "abcdefgh"}});
  }
  EXPECT_FALSE(j["success"].get<bool>());
  EXPECT_TRUE(*store::CheckPwd("admin", "840517"));
}

TEST_F(PasswordRoutes, EveryStoredFormIsCheckedAndARightLoginStoresTheCurrentOne) {
  // The same 16 bytes are given in binary further down, with their length, because the first one
  // is zero and would end a C string.
  const std::string salt = "00112233445566778899aabbccddeeff";
  struct Case {
    const char* what;
    std::string stored;
    bool replaced;  // by a right login
  } cases[] = {
      {"an older release's MD5", store::Md5("840517"), true},
      {"MD5 wrapped at start-up", "", true},
      {"fewer rounds", "", true},
      {"the current form", "", false},
  };
  // The wrapped and the current forms as this release writes them.
  SetStoredPwd(store::Md5("840517"));
  // Start-up turns the bare MD5 just stored into the wrapped form, which is then read back as the
  // second case.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  cases[1].stored = StoredPwd();
  ASSERT_EQ(cases[1].stored.rfind("pbkdf2-sha256-md5$100000$", 0), 0u) << cases[1].stored;
  // The bare MD5 must not survive anywhere inside the wrapped form.
  ASSERT_EQ(cases[1].stored.find(store::Md5("840517")), std::string::npos);
  cases[3].stored = store::DigestPwd("840517");
  {
    // pbkdf2-sha256, 1000 rounds, salt 00112233..., over "840517".
    const auto key = platform::Pbkdf2Sha256(
        "840517", std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16), 1000);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    // Each byte gives two digits, the high four bits first: 0xa7 becomes "a7".
    for (unsigned char b : *key) hex += std::string{kHex[b >> 4], kHex[b & 15]};
    cases[2].stored = "pbkdf2-sha256$1000$" + salt + "$" + hex;
  }
  // The wrong passwords go straight to the store, so the login guard does not count them and the
  // route stays open for all four forms.
  for (const auto& c : cases) {
    SetStoredPwd(c.stored);
    EXPECT_FALSE(*store::CheckPwd("admin", "840518")) << c.what;
    EXPECT_FALSE(*store::CheckPwd("admin", "")) << c.what;
    EXPECT_EQ(StoredPwd(), c.stored) << c.what;  // a wrong password changes nothing
    EXPECT_EQ(Call("/login", {{"name", "admin"}, {"pwd", "840517"}})["msg"], "登录成功") << c.what;
    const std::string after = StoredPwd();
    EXPECT_TRUE(IsCurrentForm(after)) << c.what << ": " << after;
    // A digest made anew would have a new salt, so an unchanged string proves that the current
    // form was left alone.
    EXPECT_EQ(after != c.stored, c.replaced) << c.what;
    EXPECT_TRUE(*store::CheckPwd("admin", "840517")) << c.what;  // still the same password
    EXPECT_EQ(StoredPwd(), after) << c.what;                     // and not replaced again
  }
}

TEST_F(PasswordRoutes, StoredFormsThatAreNotKnownNeverMatch) {
  // 64 hex digits make a 32-byte key and 32 make a 16-byte salt, so a case below does not fail
  // merely for the length of these two unless it changes them.
  const std::string key(64, '0');
  const std::string salt(32, '0');
  const std::string cases[] = {
      "",                                                 // empty
      "840517",                                           // the password itself
      "B8972A361D3C231F065F40D31F23373F",                 // MD5 in upper case
      "md5$1$" + salt + "$" + key,                        // another scheme
      "pbkdf2-sha256$0$" + salt + "$" + key,              // no rounds
      "pbkdf2-sha256$4000000000$" + salt + "$" + key,     // rounds no login can afford
      "pbkdf2-sha256$100000$$" + key,                     // no salt
      "pbkdf2-sha256$100000$" + salt + "$" + key + "00",  // key of another length
      "pbkdf2-sha256$100000$" + salt + "$" + key + "$x",  // a part too many
  };
  for (const auto& stored : cases) {
    SetStoredPwd(stored);
    // The result is dereferenced, so an unknown form has to be an ordinary "no match" and not an
    // error.
    EXPECT_FALSE(*store::CheckPwd("admin", "840517")) << stored;
    // A form that does not match is not replaced either, so trying a password cannot repair or
    // overwrite it.
    EXPECT_EQ(StoredPwd(), stored);
  }
}

TEST_F(PasswordRoutes, EachDigestHasASaltOfItsOwn) {
  const std::string first = store::DigestPwd("same password");
  const std::string second = store::DigestPwd("same password");
  EXPECT_TRUE(IsCurrentForm(first)) << first;
  // The same password gives two different strings, yet both match below, because each stored form
  // carries the salt it was made with.
  EXPECT_NE(first, second);
  EXPECT_EQ(store::MatchPwd(first, "same password"), store::PwdMatch::kYes);
  EXPECT_EQ(store::MatchPwd(second, "same password"), store::PwdMatch::kYes);
  // Differs from the right password in the last letter only.
  EXPECT_EQ(store::MatchPwd(second, "same passwore"), store::PwdMatch::kNo);
}

}  // namespace
