#include "api/common.h"
#include "api/draw_scope.h"
#include "api/handlers.h"
#include "base/strings.h"
#include "draw/draw.h"
#include "http/envelope.h"
#include "http/server.h"
#include "store/record_json.h"

namespace api {

store::DrawScope ReadScope(const httplib::Request& req) {
  // "a, b,,a" -> {"a", "b"}: spaces around each value dropped, empties and repeats left out.
  auto list = [&](const char* name) {
    std::vector<std::string> out;
    for (std::string& v : base::Split(http::Param(req, name).value_or(""), ',')) {
      const auto first = v.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      out.push_back(v.substr(first, v.find_last_not_of(' ') - first + 1));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  return store::DrawScope{list("areas"), list("depts"), list("catagories")};
}

void assign(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  draw::AssignOptions options;
  options.scope = ReadScope(req);
  auto his = draw::DoAssign(options);
  if (!his.ok()) {
    // The draw has logged its cause.
    if (his.kind() == base::ErrorKind::kUnavailable)
      return http::renderFail(res, std::string("抽取失败:") + kDbFailed);
    return http::renderFail(res, "抽取失败:" + his.error());
  }
  http::renderSucc(res, "抽取成功", store::DrawToJson(*his));
}

}  // namespace api
