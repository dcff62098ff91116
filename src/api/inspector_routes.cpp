#include "api/handlers.h"
#include "http/envelope.h"

namespace api {

void allInspector(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void leaders(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void addInspactor(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void editInspactor(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void delIns(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void clearIns(const Req& req, Res& res) { http::renderFail(res, "未实现"); }

}  // namespace api
