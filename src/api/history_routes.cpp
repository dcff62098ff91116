#include "api/handlers.h"
#include "http/envelope.h"

namespace api {

void allHis(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void showHis(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void openDoc(const Req& req, Res& res) { http::renderFail(res, "未实现"); }

}  // namespace api
