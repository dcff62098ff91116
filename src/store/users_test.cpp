/*
 * Tests the administrator account on two levels: the login and password routes over HTTP, and the
 * store's digest and password functions called directly. The route tests start from the seeded
 * admin, whose password is 840517. StoredPwd and SetStoredPwd read and set the stored text by SQL,
 * so a test can plant a form and see whether a login replaced it. A restart is played by calling
 * PrepareDatabase again.
 */
#include "store/users.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.h"

#include "draw/test_registers.h"
#include "platform/process.h"
#include "store/internal/fault_plan.h"
#include "store/schema.h"
#include "testing/route_fixture.h"

namespace {

using testing_support::RouteTest;

TEST(Md5, KnownDigests) {
  EXPECT_EQ(store::Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(store::Md5("840517"), "b8972a361d3c231f065f40d31f23373f");
  // One character of three UTF-8 bytes; the length is 32 because each of the 16 digest bytes takes
  // two hex digits.
  EXPECT_EQ(store::Md5("\xe5\xaf\x86").size(), 32u);
}

// Turns off the fixture's own login, so that the answers given before a login can be seen.
class LoginTest : public RouteTest {
 protected:
  bool LoginOnSetUp() const override { return false; }
};

TEST_F(LoginTest, LoginAnswers) {
  struct Case {
    testing_support::Params params;
    const char* msg;
    bool cookie;
  } cases[] = {
      {{{"name", "admin"}, {"pwd", "840517"}}, "登录成功", true},
      {{{"name", "admin"}, {"pwd", "wrong"}}, "用户名或密码错误。", false},
      {{{"name", "Admin"}, {"pwd", "840517"}}, "用户名或密码错误。", false},  // letter case counts
      {{{"name", "admin"}, {"pwd", ""}}, "登录失败,用户名和密码必须输入", false},
      {{{"pwd", "840517"}}, "登录失败,用户名和密码必须输入", false},
  };
  // A refusal has status 200 as well, so only msg, success and the cookie tell it from a login;
  // the cookie must come with a success and not otherwise.
  for (const auto& c : cases) {
    auto r = Get("/login", c.params);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    auto j = nlohmann::json::parse(r->body);
    EXPECT_EQ(j["msg"], c.msg);
    EXPECT_EQ(j["success"], c.cookie);
    EXPECT_EQ(r->HasHeader("Set-Cookie"), c.cookie) << c.msg;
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
  // The order counts: the first three must leave 840517 in place, as the fourth gives it as the
  // old password. The name in the fourth has no effect: the admin's password is the one that
  // changes.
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

TEST_F(RouteTest, PasswordChangeThatCannotWriteIsAFailure) {
  nlohmann::json j;
  {
    store::FaultPlan plan({"UPDATE users"});
    j = Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "abcdefgh"}});
  }
  EXPECT_FALSE(j["success"].get<bool>());
  // Read after the plan's scope has ended; the old password still matches, so the failed write
  // left the row alone.
  EXPECT_TRUE(*store::CheckPwd("admin", "840517"));
}

// The admin's stored password form.
std::string StoredPwd() { return draw_testing::Text("SELECT pwd FROM users WHERE name = 'admin'"); }
// The text goes into the SQL as it is, so it must hold no single quote.
void SetStoredPwd(const std::string& pwd) {
  draw_testing::Exec("UPDATE users SET pwd = '" + pwd + "' WHERE name = 'admin'");
}
// rfind with position 0 looks at the start only, which makes this a prefix test.
bool IsCurrentForm(const std::string& stored) { return stored.rfind("pbkdf2-sha256$100000$", 0) == 0; }

TEST_F(RouteTest, EveryStoredFormIsCheckedAndARightLoginStoresTheCurrentOne) {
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
  // Preparing the database wraps the planted MD5, which gives the second case its text.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  cases[1].stored = StoredPwd();
  ASSERT_EQ(cases[1].stored.rfind("pbkdf2-sha256-md5$100000$", 0), 0u) << cases[1].stored;
  ASSERT_EQ(cases[1].stored.find(store::Md5("840517")), std::string::npos);
  cases[3].stored = store::DigestPwd("840517");
  {
    // pbkdf2-sha256, 1000 rounds, salt 00112233..., over "840517".
    const auto key = platform::Pbkdf2Sha256(
        "840517", std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16), 1000);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    // Two digits a byte, high half first: 0xa3 becomes a3.
    for (unsigned char b : *key) hex += std::string{kHex[b >> 4], kHex[b & 15]};
    cases[2].stored = "pbkdf2-sha256$1000$" + salt + "$" + hex;
  }
  for (const auto& c : cases) {
    SetStoredPwd(c.stored);
    // The wrong passwords go first, while the planted form is still there; the right login may
    // replace it.
    EXPECT_FALSE(*store::CheckPwd("admin", "840518")) << c.what;
    EXPECT_FALSE(*store::CheckPwd("admin", "")) << c.what;
    EXPECT_EQ(StoredPwd(), c.stored) << c.what;  // a wrong password changes nothing
    EXPECT_EQ(Call("/login", {{"name", "admin"}, {"pwd", "840517"}})["msg"], "登录成功") << c.what;
    const std::string after = StoredPwd();
    EXPECT_TRUE(IsCurrentForm(after)) << c.what << ": " << after;
    EXPECT_EQ(after != c.stored, c.replaced) << c.what;
    EXPECT_TRUE(*store::CheckPwd("admin", "840517")) << c.what;  // still the same password
    // A rewrite would show even for the same password, since a new digest gets a new salt.
    EXPECT_EQ(StoredPwd(), after) << c.what;                     // and not replaced again
  }
}

// A form that cannot be read answers false, not an error, and is not converted. The third case is
// the MD5 of 840517 from KnownDigests with only the letter case changed, so the comparison must be
// exact.
TEST_F(RouteTest, StoredFormsThatAreNotKnownNeverMatch) {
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
    EXPECT_FALSE(*store::CheckPwd("admin", "840517")) << stored;
    EXPECT_EQ(StoredPwd(), stored);
  }
}

TEST_F(RouteTest, EachDigestHasASaltOfItsOwn) {
  const std::string first = store::DigestPwd("same password");
  const std::string second = store::DigestPwd("same password");
  EXPECT_TRUE(IsCurrentForm(first)) << first;
  // The texts differ although the password is the same; both still match below, because the salt
  // is kept in the text itself.
  EXPECT_NE(first, second);
  EXPECT_EQ(store::MatchPwd(first, "same password"), store::PwdMatch::kYes);
  EXPECT_EQ(store::MatchPwd(second, "same password"), store::PwdMatch::kYes);
  EXPECT_EQ(store::MatchPwd(second, "same passwore"), store::PwdMatch::kNo);
}

// A right password is remembered so that it is checked quickly again; what
// is remembered opens its own digest to that password alone.
TEST(MatchPwd, ARememberedPasswordOpensOnlyItsOwnDigest) {
  const std::string stored = store::DigestPwd("remembered pw");
  const std::string other = store::DigestPwd("another pw");
  const struct {
    const std::string& digest;
    const char* pwd;
    store::PwdMatch want;
  } cases[] = {
      {stored, "remembered pw", store::PwdMatch::kYes},  // derived, then remembered
      {stored, "remembered pw", store::PwdMatch::kYes},  // from memory
      {stored, "remembered pX", store::PwdMatch::kNo},  {stored, "", store::PwdMatch::kNo},
      {other, "remembered pw", store::PwdMatch::kNo},   {other, "another pw", store::PwdMatch::kYes},
      {stored, "another pw", store::PwdMatch::kNo},
  };
  // The order counts: the first call derives the key, so the second can be answered from memory,
  // and the refusals come when something is remembered that could wrongly answer them.
  for (const auto& c : cases) EXPECT_EQ(store::MatchPwd(c.digest, c.pwd), c.want) << c.pwd;
}

TEST(IsInitialPassword, FollowsTheInstallation) {
  EXPECT_TRUE(store::IsInitialPassword("840517"));
  // One digit more than the right password: a match of the beginning is not enough.
  EXPECT_FALSE(store::IsInitialPassword("8405170"));
  platform::SetEnv(store::kInitialPasswordEnv, "135790");
  EXPECT_TRUE(store::IsInitialPassword("135790"));
  EXPECT_FALSE(store::IsInitialPassword("840517"));
  // The variable belongs to the whole process; left set, it would change the initial password for
  // later tests.
  platform::UnsetEnv(store::kInitialPasswordEnv);
}

}  // namespace
