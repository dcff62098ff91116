#include "store/users.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.h"

#include "platform/process.h"
#include "store/schema.h"

namespace {

TEST(Md5, KnownDigests) {
  EXPECT_EQ(store::Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(store::Md5("840517"), "b8972a361d3c231f065f40d31f23373f");
  EXPECT_EQ(store::Md5("\xe5\xaf\x86").size(), 32u);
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
  for (const auto& c : cases) EXPECT_EQ(store::MatchPwd(c.digest, c.pwd), c.want) << c.pwd;
}

TEST(IsInitialPassword, FollowsTheInstallation) {
  EXPECT_TRUE(store::IsInitialPassword("840517"));
  EXPECT_FALSE(store::IsInitialPassword("8405170"));
  platform::SetEnv(store::kInitialPasswordEnv, "135790");
  EXPECT_TRUE(store::IsInitialPassword("135790"));
  EXPECT_FALSE(store::IsInitialPassword("840517"));
  platform::UnsetEnv(store::kInitialPasswordEnv);
}

}  // namespace
