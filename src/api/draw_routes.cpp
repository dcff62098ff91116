#include "api/handlers.h"
#include "http/envelope.h"

namespace api {

void assign(const Req& req, Res& res) { http::renderFail(res, "未实现"); }

}  // namespace api
