// The administrator account: seeding, password check and change. Passwords
// are kept in the salted form of pwd_digest.h. Each call opens its own handle
// (the seeding is in seed.h).
#pragma once

#include <string>

#include "base/result.h"
#include "store/pwd_digest.h"

namespace store {

inline constexpr const char* kAdminName = "admin";
inline constexpr const char* kDefaultInitialPassword = "840517";
inline constexpr const char* kInitialPasswordEnv = "LOTVANE_INITIAL_PASSWORD";

// Whether `pwd` is the installation's initial password
// (LOTVANE_INITIAL_PASSWORD, else 840517), compared in constant time.
bool IsInitialPassword(const std::string& pwd);

// True when a live user named exactly `name` has the password `pwd`. A
// right password stored in an older form (an MD5 digest) is stored anew in
// the current form on the way; should that write fail, it is logged and the
// answer is still true. An error when the database cannot be read.
base::Result<bool> CheckPwd(const std::string& name, const std::string& pwd);

// Stores the digest of `pwd` for the live user `name`. False when `pwd` is
// empty or there is no such user; an error when the write failed.
base::Result<bool> NewPwd(const std::string& name, const std::string& pwd);

}  // namespace store
