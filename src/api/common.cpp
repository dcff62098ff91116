/*
 * Turns a handler's failure into a log entry with the cause and a short envelope for the user, and
 * reads the paging block of list requests. The overload for a store error only chooses the user's
 * text and builds the log text, then hands both to the plain one. A bad paging block is logged but
 * does not fail the request.
 */
#include "api/common.h"

#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"

namespace api {

void FailWithLog(http::Response& res, const std::string& userMsg, const std::string& cause) {
  logging::Error(cause);
  http::renderFail(res, userMsg);
}

void FailWithLog(http::Response& res, const std::string& userMsg, const std::string& what,
                 const base::Error& error) {
  FailWithLog(res, error.kind == base::ErrorKind::kUnavailable ? kDbFailed : userMsg,
              what + ": " + error.message);
}

base::Pager ReadPager(const http::Request& req) {
  const std::string text = http::Param(req, "pagger").value_or("");
  // A paging block is a few dozen bytes; a longer one is logged in part.
  constexpr size_t kLogged = 1024;
  // At 1024 bytes the text is logged whole; at 1025 the first 1024 are logged, followed by the
  // full size.
  if (text.size() <= kLogged) {
    logging::Info("paggerStr is " + text + " ");
  } else {
    logging::Info("paggerStr is " + text.substr(0, kLogged) + "... (" + std::to_string(text.size()) +
                  " bytes) ");
  }
  base::Pager p;
  if (auto st = base::ParsePager(text, &p); !st.ok()) logging::Error("Parse pagger Error " + st.error());
  return p;
}

}  // namespace api
