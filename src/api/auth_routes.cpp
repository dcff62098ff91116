#include "api/handlers.h"
#include "http/envelope.h"

namespace api {

void login(http::SessionTable& sessions, const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void changePwd(const Req& req, Res& res) { http::renderFail(res, "未实现"); }

}  // namespace api
