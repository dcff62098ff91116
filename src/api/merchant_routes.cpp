#include "api/handlers.h"
#include "http/envelope.h"

namespace api {

void allMc(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void addMerchant(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void editMerchant(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void delMc(const Req& req, Res& res) { http::renderFail(res, "未实现"); }
void clearMc(const Req& req, Res& res) { http::renderFail(res, "未实现"); }

}  // namespace api
