// How a route answers a failure of the store: the route's own message for a
// failed operation, "数据库连接失败" when the database file could not be opened.
#pragma once

#include <string>

#include "api/common.h"
#include "api/handlers.h"
#include "base/result.h"

namespace api {

// Logs `what` and the error's text at level error and answers kDbFailed when
// the file could not be opened, otherwise `msg`.
inline void FailStore(Res& res, const std::string& msg, const std::string& what, const base::Error& error) {
  FailWithLog(res, error.kind == base::ErrorKind::kUnavailable ? kDbFailed : msg, what + ": " + error.message);
}

}  // namespace api
