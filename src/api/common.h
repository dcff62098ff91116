// Helpers shared by the route handlers.
#pragma once

#include <string>

#include <httplib.h>

#include "base/pagger.h"
#include "base/result.h"

namespace api {

// Logs `cause` at level error and answers the failure envelope `userMsg`.
void FailWithLog(httplib::Response& res, const std::string& userMsg, const std::string& cause);
// The same for a failed store operation: logs "`what`: <the error's text>" and
// answers kDbFailed when the database could not be opened at all, otherwise `userMsg`.
void FailWithLog(httplib::Response& res, const std::string& userMsg, const std::string& what,
                 const base::Error& error);

// The message for a failure to reach the database during a request.
inline constexpr const char* kDbFailed = "数据库连接失败";

// Reads "pagger" as the list routes do: logs "paggerStr is %v " and, when the
// text is missing or not JSON, "Parse pagger Error %v"; returns what was read.
base::Pagger ReadPagger(const httplib::Request& req);

}  // namespace api
