// JsResult, the JSON envelope of every operation answer: {msg, code,
// success, data, pagger}. http/envelope.h writes it into an answer.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/pager.h"
#include "http/envelope.h"

namespace http {

struct JsResult {
  std::string Msg;
  int64_t Code = 0;
  bool Success = false;
  Json Data;  // null when there is none
  base::Pager Pager;
};

}  // namespace http
