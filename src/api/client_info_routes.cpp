// "/clientInfo": the page's report of the engine it runs on (the self-check
// of the Windows edition, whose window is the system HTML control in IE 11
// mode). The page posts it once per load, before any login; the program
// writes it in the log as one line and keeps the latest in memory, which the
// 数据维护 page reads back (GET, with a session).
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/handlers.h"
#include "base/strings.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"

namespace api {

namespace {

struct ClientReport {
  std::string time;  // when it arrived, RFC 3339
  std::string documentMode;
  std::string userAgent;
  std::string polyfills;
  std::string error;
  std::string app;
};

std::mutex report_mu;
std::optional<ClientReport> last_report;  // guarded by report_mu

// The first `max` bytes of the parameter, cut at a character boundary, with
// every byte that is not well-formed UTF-8 and every control character
// replaced by "?" (the value is shown in a page and in JSON).
std::string Field(const Req& req, const char* name, size_t max) {
  const std::string in = http::Param(req, name).value_or("");
  std::string out;
  for (size_t i = 0; i < in.size();) {
    char32_t cp = 0;
    size_t len = base::DecodeUtf8(in, i, &cp);
    if (len == 0 || cp < 0x20 || cp == 0x7F) {
      if (out.size() + 1 > max) break;
      out += '?';
      i += len == 0 ? 1 : len;
      continue;
    }
    if (out.size() + len > max) break;
    out.append(in, i, len);
    i += len;
  }
  return out;
}

http::Json ToJson(const ClientReport& r) {
  return http::Json{{"Time", r.time},           {"DocumentMode", r.documentMode},
                    {"UserAgent", r.userAgent}, {"Polyfills", r.polyfills},
                    {"Error", r.error},         {"App", r.app}};
}

}  // namespace

void clientInfo(http::SessionTable& sessions, const Req& req, Res& res) {
  if (req.Method() != "POST") {
    // Reading the last report is for the logged-in page.
    if (!sessions.checkSession(req)) {
      http::renderFail(res, "未登录或登录已失效，请重新登录");
      res.SetStatus(401);
      return;
    }
    if (!sessions.checkToken(req)) {
      http::renderFail(res, "拒绝访问");
      res.SetStatus(403);
      return;
    }
    std::lock_guard<std::mutex> lock(report_mu);
    return http::renderSucc(res, "获取成功", last_report ? ToJson(*last_report) : http::Json(nullptr));
  }
  ClientReport r;
  r.time = logging::Rfc3339Seconds(std::chrono::system_clock::now());
  r.documentMode = Field(req, "documentMode", kClientInfoShort);
  r.app = Field(req, "app", kClientInfoShort);
  r.polyfills = Field(req, "polyfills", kClientInfoField);
  r.error = Field(req, "error", kClientInfoField);
  r.userAgent = Field(req, "userAgent", kClientInfoField);
  logging::Infof("client info documentMode={} app={} polyfills={} error={} userAgent={}",
                 logging::Quoted(r.documentMode), logging::Quoted(r.app), logging::Quoted(r.polyfills),
                 logging::Quoted(r.error), logging::Quoted(r.userAgent));
  {
    std::lock_guard<std::mutex> lock(report_mu);
    last_report = std::move(r);
  }
  http::renderSucc(res, "已记录");
}

}  // namespace api
