#include "http/envelope.h"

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
  for (char c : s) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The envelope of `r` around its data already encoded.
std::string EnvelopeAround(const JsResult& r, const std::string& data) {
  std::string out;
  out.reserve(data.size() + r.Msg.size() + 100);
  out += "{\"msg\":";
  out += EncodeJson(Json(r.Msg));
  out += ",\"code\":";
  out += std::to_string(r.Code);
  out += ",\"success\":";
  out += r.Success ? "true" : "false";
  out += ",\"data\":";
  out += data;
  out += ",\"pagger\":";
  out += base::PagerJson(r.Pager);
  out += '}';
  return out;
}

void WriteEnvelope(httplib::Response& res, const JsResult& r) {
  res.status = 200;
  res.set_content(EncodeEnvelope(r), "application/json");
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
  return EnvelopeAround(r, data);
}

void renderSucc(httplib::Response& res, const std::string& msg, Json data) {
  JsResult r;
  r.Msg = msg;
  r.Success = true;
  r.Data = std::move(data);
  WriteEnvelope(res, r);
}

void renderSuccEncoded(httplib::Response& res, const std::string& msg, const std::string& data) {
  JsResult r;
  r.Msg = msg;
  r.Success = true;
  res.status = 200;
  res.set_content(EnvelopeAround(r, data), "application/json");
}

void renderFail(httplib::Response& res, const std::string& msg) {
  JsResult r;
  r.Msg = msg;
  r.Success = false;
  WriteEnvelope(res, r);
}

void renderJson(httplib::Response& res, const JsResult& r) { WriteEnvelope(res, r); }

}  // namespace http
