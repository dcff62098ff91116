#include "api/common.h"
#include "api/draw_scope.h"
#include "api/handlers.h"
#include "base/strings.h"
#include "draw/draw.h"
#include "http/envelope.h"
#include "http/server.h"
#include "store/record_json_text.h"

namespace api {

std::optional<store::DrawScope> ReadScope(const http::Request& req) {
  const auto areas = http::Param(req, "areas"), depts = http::Param(req, "depts"),
             categories = http::Param(req, "catagories");
  if (!areas && !depts && !categories) return std::nullopt;
  return store::DrawScope{draw::ScopeValues(areas.value_or("")), draw::ScopeValues(depts.value_or("")),
                          draw::ScopeValues(categories.value_or(""))};
}

void assign(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  draw::AssignOptions options;
  options.scope = ReadScope(req);
  // The answer's text is written while the draw's commit waits for the disk.
  std::string answer;
  bool encoded = false;
  options.whileCommitting = [&](const store::DrawRecord& drawn) noexcept {
    try {
      answer = store::DrawJsonText(drawn);
      encoded = true;
    } catch (const std::exception&) {
      // Written again below, once the draw is back on this thread.
    }
  };
  auto his = draw::DoAssign(options);
  if (!his.ok()) {
    // The draw has logged its cause.
    if (his.kind() == base::ErrorKind::kUnavailable)
      return http::renderFail(res, std::string("抽取失败:") + kDbFailed);
    return http::renderFail(res, "抽取失败:" + his.error());
  }
  // The answer's text written at once: a draw by ratio holds tens of thousands of entities.
  http::renderSuccEncoded(res, "抽取成功", encoded ? std::move(answer) : store::DrawJsonText(*his));
}

}  // namespace api
