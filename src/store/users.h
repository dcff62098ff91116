// The administrator account: seeding, password check and change.
// Each call opens its own handle (the seeding is in seed.h).
#pragma once

#include <string>

#include "base/result.h"

namespace store {

inline constexpr const char* kAdminName = "admin";
inline constexpr const char* kDefaultInitialPassword = "840517";
inline constexpr const char* kInitialPasswordEnv = "LOTVANE_INITIAL_PASSWORD";

// MD5 digest as 32 lowercase hex digits.
std::string Md5(const std::string& str);

// Digest of the installation's initial password (LOTVANE_INITIAL_PASSWORD,
// else 840517). The password itself is kept nowhere.
std::string InitialPwdDigest();

// True when a live user named exactly `name` has the digest of `pwd`.
// An error when the database cannot be read.
base::Result<bool> CheckPwd(const std::string& name, const std::string& pwd);

// Stores the digest of `pwd` for the live user `name`. False when `pwd` is
// empty or there is no such user; an error when the write failed.
base::Result<bool> NewPwd(const std::string& name, const std::string& pwd);

}  // namespace store
