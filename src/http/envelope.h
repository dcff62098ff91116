// The three ways a handler answers, each with the JSON envelope of every
// operation answer (JsResult, http/js_result.h). The render functions touch
// only their own response. This header only names JSON: a caller that makes
// a value includes <nlohmann/json.hpp>.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "http/request.h"

namespace http {

using Json = nlohmann::ordered_json;

struct JsResult;

// Compact UTF-8 JSON of the envelope, members in order, with "<" ">" "&" inside
// strings written as \u003c \u003e \u0026. Empty text when it cannot be encoded.
std::string EncodeEnvelope(const JsResult& r);

// Compact JSON text of any value with the same escaping rules.
std::string EncodeJson(const Json& j);

// Success without data (data null).
void renderSucc(Response& res, const std::string& msg);
void renderSucc(Response& res, const std::string& msg, Json data);
// renderSucc with the data already encoded as EncodeJson encodes it; the
// envelope is written around `data` in its own buffer.
void renderSuccEncoded(Response& res, const std::string& msg, std::string data);
void renderFail(Response& res, const std::string& msg);
void renderJson(Response& res, const JsResult& r);

}  // namespace http
