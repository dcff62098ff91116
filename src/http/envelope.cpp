#include "http/envelope.h"

#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "http/js_result.h"

namespace http {
namespace {

// "<", ">" and "&" can only occur inside JSON strings, so they can be replaced
// in the finished text.
std::string EscapeHtmlChars(std::string s) {
  size_t extra = 0;
  for (char c : s) {
    if (c == '<' || c == '>' || c == '&') extra += 5;
  }
  if (extra == 0) return s;
  std::string out;
  out.reserve(s.size() + extra);
  base::AppendJsonHtmlSafe(out, s);
  return out;
}

// The envelope's text before its data, and after it.
std::string EnvelopeHead(const JsResult& r) {
  return "{\"msg\":" + EncodeJson(Json(r.Msg)) + ",\"code\":" + std::to_string(r.Code) +
         ",\"success\":" + (r.Success ? "true" : "false") + ",\"data\":";
}
std::string EnvelopeTail(const JsResult& r) { return ",\"pagger\":" + base::PagerJson(r.Pager) + "}"; }

void WriteEnvelope(Response& res, const JsResult& r) {
  res.SetStatus(200);
  res.SetContent(EncodeEnvelope(r), "application/json");
}

}  // namespace

std::string EncodeJson(const Json& j) {
  try {
    return EscapeHtmlChars(j.dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string EncodeEnvelope(const JsResult& r) {
  // Built by hand around the data so that the members keep their order.
  const std::string data = EncodeJson(r.Data);
  if (data.empty()) return std::string();
  const std::string head = EnvelopeHead(r), tail = EnvelopeTail(r);
  std::string out;
  out.reserve(head.size() + data.size() + tail.size());
  out += head;
  out += data;
  out += tail;
  return out;
}

void renderSucc(Response& res, const std::string& msg) { renderSucc(res, msg, nullptr); }

void renderSucc(Response& res, const std::string& msg, Json data) {
  JsResult r;
  r.Msg = msg;
  r.Success = true;
  r.Data = std::move(data);
  WriteEnvelope(res, r);
}

void renderSuccEncoded(Response& res, const std::string& msg, std::string data) {
  JsResult r;
  r.Msg = msg;
  r.Success = true;
  // In place: a large answer is not copied.
  const std::string head = EnvelopeHead(r);
  data.insert(0, head);
  data += EnvelopeTail(r);
  res.SetStatus(200);
  res.SetContent(std::move(data), "application/json");
}

void renderFail(Response& res, const std::string& msg) {
  JsResult r;
  r.Msg = msg;
  r.Success = false;
  WriteEnvelope(res, r);
}

void renderJson(Response& res, const JsResult& r) { WriteEnvelope(res, r); }

}  // namespace http
