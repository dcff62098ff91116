// JsResult, the JSON envelope of every operation answer, and the three ways a
// handler answers. The render functions touch only their own response.
#pragma once

#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/pager.h"

namespace http {

using Json = nlohmann::ordered_json;

struct JsResult {
  std::string Msg;
  int64_t Code = 0;
  bool Success = false;
  Json Data;  // null when there is none
  base::Pager Pager;
};

// Compact UTF-8 JSON of the envelope, members in order, with "<" ">" "&" inside
// strings written as \u003c \u003e \u0026. Empty text when it cannot be encoded.
std::string EncodeEnvelope(const JsResult& r);

// Compact JSON text of any value with the same escaping rules.
std::string EncodeJson(const Json& j);

void renderSucc(httplib::Response& res, const std::string& msg, Json data = nullptr);
// renderSucc with the data already encoded as EncodeJson encodes it; the
// envelope is written around `data` in its own buffer.
void renderSuccEncoded(httplib::Response& res, const std::string& msg, std::string data);
void renderFail(httplib::Response& res, const std::string& msg);
void renderJson(httplib::Response& res, const JsResult& r);

}  // namespace http
