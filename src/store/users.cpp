/*
 * Seeds the administrator, checks and changes passwords, and moves stored digests to the current
 * form. A digest moves on two paths: WrapMd5Digests converts bare MD5 digests without knowing the
 * password, and CheckPwd stores a fresh digest once the right password has been given. On both,
 * the update names the old digest in its condition, so a password changed in between is kept. An
 * empty digest stands for missing random bytes and becomes an error instead of being stored.
 */
#include "store/users.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "log/log.h"
#include "platform/crypto.h"
#include "store/internal/db.h"
#include "store/internal/repo.h"
#include "store/internal/seed.h"

namespace store {
namespace {

std::string InitialPassword() {
  // A variable set to nothing counts as unset.
  const char* env = std::getenv(kInitialPasswordEnv);
  return (env && *env) ? env : kDefaultInitialPassword;
}

base::Error NoRandomBytes() { return base::Err("password digest: no random bytes from the system"); }

}  // namespace

bool IsInitialPassword(const std::string& pwd) {
  // Compared as digests: the time taken tells nothing of where they differ.
  const auto given = platform::Sha256Digest(pwd);
  // Both digests are 32 bytes whatever the length of pwd, so there is no length to compare first.
  const auto initial = platform::Sha256Digest(InitialPassword());
  return platform::SameBytes(std::string_view(reinterpret_cast<const char*>(given.data()), given.size()),
                             std::string_view(reinterpret_cast<const char*>(initial.data()), initial.size()));
}

base::Status initUser(SQLite::Database& db) {
  logging::Info("init check user...");
  auto found = First<User>(db, Eq("name", std::string(kAdminName)));
  if (!found.ok()) return found.failure();
  // An admin that exists keeps its password, even when the environment variable has changed since.
  if (found->ID != 0) return base::Status::Ok();
  User u;
  u.Name = kAdminName;
  u.NickName = "管理员";
  u.Pwd = DigestPwd(InitialPassword());
  if (u.Pwd.empty()) return NoRandomBytes();
  return Insert(db, u);
}

base::Status WrapMd5Digests(SQLite::Database& db) {
  try {
    // Collected first and written afterwards, so that no update runs while the SELECT is still
    // stepping. The query has no condition, so soft-deleted users are converted too.
    std::vector<std::pair<int64_t, std::string>> found;
    SQLite::Statement read(db, "SELECT id, pwd FROM users");
    while (read.executeStep()) {
      std::string pwd = read.getColumn(1).getString();
      if (IsMd5Digest(pwd)) found.emplace_back(read.getColumn(0).getInt64(), std::move(pwd));
    }
    for (const auto& [id, md5] : found) {
      const std::string wrapped = WrapMd5Digest(md5);
      if (wrapped.empty()) return NoRandomBytes();
      SQLite::Statement write(db, "UPDATE users SET pwd = ? WHERE id = ? AND pwd = ?");
      write.bind(1, wrapped);
      write.bind(2, id);
      write.bind(3, md5);
      write.exec();
    }
  } catch (const std::exception& e) {
    return SqlError(e, "wrap stored MD5 digests");
  }
  return base::Status::Ok();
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
  const PwdMatch match = MatchPwd(u->Pwd, pwd);
  if (match == PwdMatch::kNo) {
    logging::Error("bad PWD");
    return false;
  }
  if (match == PwdMatch::kYesStale) {
    // Only while the row still holds the form just checked: a password
    // changed meanwhile is not put back.
    const std::string fresh = DigestPwd(pwd);
    // An empty digest is turned into an error here so that both ways of failing reach the one log
    // line; the password was right, so the answer stays true.
    auto n = fresh.empty()
                 ? base::Result<int64_t>(NoRandomBytes())
                 : UpdateColumn<User>(**db, And(Eq("id", static_cast<int64_t>(u->ID)), Eq("pwd", u->Pwd)),
                                      "pwd", fresh);
    if (!n.ok()) logging::Errorf("store password in its current form: {}", n.error());
  }
  return true;
}

base::Result<bool> NewPwd(const std::string& name, const std::string& pwd) {
  if (pwd.empty()) return false;
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  auto u = First<User>(**db, Eq("name", name));
  if (!u.ok()) return u.failure();
  if (u->ID == 0) return false;
  const std::string digest = DigestPwd(pwd);
  if (digest.empty()) return NoRandomBytes();
  auto n = UpdateColumn<User>(**db, Eq("id", static_cast<int64_t>(u->ID)), "pwd", digest);
  if (!n.ok()) return n.failure();
  return true;
}

}  // namespace store
