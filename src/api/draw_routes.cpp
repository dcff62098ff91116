#include "api/common.h"
#include "api/handlers.h"
#include "draw/draw.h"
#include "http/envelope.h"
#include "store/record_json.h"

namespace api {

void assign(const Req& req, Res& res) {
  auto his = draw::DoAssign();
  if (!his.ok()) {
    // The draw has logged its cause.
    if (his.kind() == base::ErrorKind::kUnavailable) return http::renderFail(res, std::string("抽取失败:") + kDbFailed);
    return http::renderFail(res, "抽取失败:" + his.error());
  }
  http::renderSucc(res, "抽取成功", store::ToJson(*his));
}

}  // namespace api
