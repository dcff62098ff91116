#include "store/users.h"

#include <cstdlib>

#include "log/log.h"
#include "platform/crypto.h"
#include "store/db.h"
#include "store/repo.h"
#include "store/seed.h"

namespace store {

std::string Md5(const std::string& str) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : platform::Md5Digest(str)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string InitialPwdDigest() {
  const char* env = std::getenv(kInitialPasswordEnv);
  return Md5((env && *env) ? env : kDefaultInitialPassword);
}

base::Status initUser(SQLite::Database& db) {
  logging::Info("init check user...");
  auto found = First<User>(db, Eq("name", std::string(kAdminName)));
  if (!found.ok()) return found.failure();
  if (found->ID != 0) return base::Status::Ok();
  User u;
  u.Name = kAdminName;
  u.NickName = "管理员";
  u.Pwd = InitialPwdDigest();
  return Insert(db, u);
}

base::Result<bool> CheckPwd(const std::string& name, const std::string& pwd) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  auto u = First<User>(**db, Eq("name", name));
  if (!u.ok()) return u.failure();
  if (u->ID == 0) {
    logging::Error("could not find User " + name + " \n ");
    return false;
  }
  if (Md5(pwd) == u->Pwd) return true;
  logging::Error("bad PWD");
  return false;
}

base::Result<bool> NewPwd(const std::string& name, const std::string& pwd) {
  if (pwd.empty()) return false;
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  auto u = First<User>(**db, Eq("name", name));
  if (!u.ok()) return u.failure();
  if (u->ID == 0) return false;
  auto n = UpdateColumn<User>(**db, Eq("id", static_cast<int64_t>(u->ID)), "pwd", Md5(pwd));
  if (!n.ok()) return n.failure();
  return true;
}

}  // namespace store
