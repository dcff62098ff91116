#include <cstdio>

#include "api/common.h"
#include "api/handlers.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"
#include "store/users.h"

namespace api {

void login(http::SessionTable& sessions, http::LoginGuard& guard, const Req& req, Res& res) {
  std::puts("in login");
  std::fflush(stdout);
  const std::string name = http::Param(req, "name").value_or("");
  const std::string pwd = http::Param(req, "pwd").value_or("");
  if (name.empty() || pwd.empty()) return http::renderFail(res, "登录失败,用户名和密码必须输入");
  auto tried = guard.Try([&] { return store::CheckPwd(name, pwd); });
  if (!tried) {
    logging::Error("login refused: too many failed logins, back-off running");
    return http::renderFail(res, "登录失败次数过多，请稍后再试");
  }
  const base::Result<bool>& ok = *tried;
  if (!ok.ok()) return FailWithLog(res, kDbFailed, ok.error());
  if (!*ok) return http::renderFail(res, "用户名或密码错误。");
  sessions.newSession(res);
  // `pwd` is the password now: the page sends the user on to change it while
  // it is still the installation's initial one.
  http::renderSucc(res, "登录成功", {{"InitialPassword", store::IsInitialPassword(pwd)}});
}

void changePwd(const Req& req, Res& res) {
  const std::string pwd = http::Param(req, "pwd").value_or("");
  const std::string newPwd = http::Param(req, "newPwd").value_or("");
  if (pwd.empty() || newPwd.empty()) return http::renderFail(res, "用户名和密码必须输入");
  auto ok = store::CheckPwd(store::kAdminName, pwd);
  if (!ok.ok()) return FailWithLog(res, kDbFailed, ok.error());
  if (!*ok) return http::renderFail(res, "旧密码输入错误");
  auto changed = store::NewPwd(store::kAdminName, newPwd);
  if (!changed.ok()) return FailWithLog(res, "更改失败", "change password: " + changed.error());
  if (!*changed) return http::renderFail(res, "更改失败");
  http::renderSucc(res, "更改成功");
}

}  // namespace api
