#include "api/handlers.h"
#include "http/envelope.h"

namespace api {

void imptInspector(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void imptMc(const Req& req, Res& res) { http::renderFail(res, "未实现"); }

}  // namespace api
