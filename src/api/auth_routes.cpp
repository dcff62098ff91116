/*
 * Answers login, logout and password change requests with a success or failure envelope. A
 * password try goes through the LoginGuard, which either runs the store's check or refuses without
 * running it; only a login that carries the window key goes past the guard. The handlers test
 * their conditions in order and return at the first that fails, so a session is opened, or the
 * other sessions ended, only after the store has accepted the password.
 */
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/common.h"
#include "api/handlers.h"
#include "base/strings.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"
#include "platform/crypto.h"
#include "store/users.h"

namespace api {

namespace {

// The shortest new password, in characters.
constexpr size_t kMinPasswordLength = 8;

// "<what>，请N秒后再试" while the brake holds tries back.
std::string TooManyTries(const std::string& what, http::LoginGuard& guard) {
  // The wait may run out between the refusal and this call, so at least one second is named.
  const int left = guard.SecondsLeft();
  return what + "，请" + std::to_string(left > 0 ? left : 1) + "秒后再试";
}

}  // namespace

void login(http::SessionTable& sessions, http::LoginGuard& guard, const std::string& windowKey,
           const Req& req, Res& res) {
  const std::string name = http::Param(req, "name").value_or("");
  const std::string pwd = http::Param(req, "pwd").value_or("");
  if (name.empty() || pwd.empty()) return http::renderFail(res, "登录失败,用户名和密码必须输入");
  const std::string window = req.Header("X-Lotvane-Window");
  // An empty windowKey turns this way in off, whatever the header holds.
  const bool fromWindow = !windowKey.empty() && platform::SameBytes(window, windowKey);
  // Three outcomes are nested here: no value means the guard held the try back, an error means the
  // check itself failed, and the bool tells whether the password matched.
  auto tried = fromWindow ? std::optional<base::Result<bool>>(store::CheckPwd(name, pwd))
                          : guard.Try([&] { return store::CheckPwd(name, pwd); });
  if (!tried) {
    logging::Error("login refused: too many failed logins, back-off running");
    return http::renderFail(res, TooManyTries("登录失败次数过多", guard));
  }
  const base::Result<bool>& ok = *tried;
  if (!ok.ok()) return FailWithLog(res, kDbFailed, ok.error());
  if (!*ok) return http::renderFail(res, "用户名或密码错误。");
  const std::string token = sessions.newSession(res);
  // `pwd` is the password now: the page sends the user on to change it while
  // it is still the installation's initial one. The token goes with every
  // operation the page asks for.
  http::renderSucc(res, "登录成功", {{"InitialPassword", store::IsInitialPassword(pwd)}, {"Token", token}});
}

void logout(http::SessionTable& sessions, const Req& req, Res& res) {
  sessions.endSession(req);
  logging::Info("logged out");
  http::renderSucc(res, "已退出登录");
}

void changePwd(http::SessionTable& sessions, http::LoginGuard& guard, const Req& req, Res& res) {
  const std::string pwd = http::Param(req, "pwd").value_or("");
  const std::string newPwd = http::Param(req, "newPwd").value_or("");
  if (pwd.empty() || newPwd.empty()) return http::renderFail(res, "用户名和密码必须输入");
  // Counts characters, not bytes: seven Chinese characters are 21 bytes in UTF-8 and still too
  // short.
  if (base::CodePoints(newPwd) < kMinPasswordLength)
    return http::renderFail(res, "新密码至少需要" + std::to_string(kMinPasswordLength) + "个字符");
  // The account is fixed to the admin; a name in the request plays no part.
  auto tried = guard.Try([&] { return store::CheckPwd(store::kAdminName, pwd); });
  if (!tried) {
    logging::Error("password change refused: too many wrong passwords, back-off running");
    return http::renderFail(res, TooManyTries("密码错误次数过多", guard));
  }
  const base::Result<bool>& ok = *tried;
  if (!ok.ok()) return FailWithLog(res, kDbFailed, ok.error());
  if (!*ok) return http::renderFail(res, "旧密码输入错误");
  // The old password has been verified by now, so comparing with pwd is comparing with the current
  // password.
  if (newPwd == pwd) return http::renderFail(res, "新密码不能与当前密码相同");
  if (store::IsInitialPassword(newPwd)) return http::renderFail(res, "新密码不能是初始密码");
  auto changed = store::NewPwd(store::kAdminName, newPwd);
  if (!changed.ok()) return FailWithLog(res, "更改失败", "change password: " + changed.error());
  if (!*changed) return http::renderFail(res, "更改失败");
  // Comes after the new password is stored, so a failed change leaves the other sessions as they
  // were.
  sessions.endOthers(req);
  http::renderSucc(res, "更改成功");
}

}  // namespace api
