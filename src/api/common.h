// Helpers shared by the route handlers.
#pragma once

#include <string>

#include "base/pager.h"
#include "base/result.h"
#include "http/request.h"
#include "platform/memory.h"

namespace api {

// Logs `cause` at level error and answers the failure envelope `userMsg`.
void FailWithLog(http::Response& res, const std::string& userMsg, const std::string& cause);
// The same for a failed store operation: logs "`what`: <the error's text>" and
// answers kDbFailed when the database could not be opened at all, otherwise `userMsg`.
void FailWithLog(http::Response& res, const std::string& userMsg, const std::string& what,
                 const base::Error& error);

// The message for a failure to reach the database during a request.
inline constexpr const char* kDbFailed = "数据库连接失败";

// Reads "pagger" as the list routes do: logs "paggerStr is %v " and, when the
// text is missing or not JSON, "Parse pagger Error %v"; returns what was read.
base::Pager ReadPager(const http::Request& req);

// Answers the file `path` itself as an attachment named `name` (streamed from
// the file, not read into memory). A failure envelope when it cannot be read.
void SendFile(http::Response& res, const std::string& path, const std::string& name, const char* mime);

// Whether the request asks for the file itself ("download=1").
bool WantsDownload(const http::Request& req);

// Hands the user a file that a route answers: the file at `path`, which the
// user knows as `name`. A page in a browser gets it as an attachment. The
// program's window asks with "save=1" instead (its engine has no downloads a
// clerk could find): the file stays next to the data (it already lies there)
// and is opened with the desktop's application for it, and the answer is an
// envelope that says where it is.
void AnswerFile(const http::Request& req, http::Response& res, const std::string& path,
                const std::string& name, const char* mime);
// The same for a file made for this answer: `bytes`, known to the user as
// `stem`.`ext`. With "save=1" it is written to export/ under a dated name.
void AnswerBytes(const http::Request& req, http::Response& res, const std::string& bytes,
                 const std::string& stem, const std::string& ext, const char* mime);

// Hands the heap's free memory back when the handler ends, also when it
// throws. For routes that read a register whole (an import, a draw's pools):
// they free their buffers in whichever allocator arena their thread used,
// and each of the service's threads keeps its own, so without this an idle
// program would keep one such read per thread.
struct ReleaseMemoryOnExit {
  ~ReleaseMemoryOnExit() { platform::ReleaseFreeMemory(); }
};

}  // namespace api
