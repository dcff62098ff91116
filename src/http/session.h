// The session table: sessions made since start, in memory, under a lock. A
// session is the cookie `sid` (HttpOnly, so no script reads it) and a page
// token that the login answer hands to the page and that the page sends with
// every operation in the header X-Lotvane-Token. A request another page makes
// the browser send (an image, a script, a form, a navigation, a frame) carries
// the cookie but cannot set that header, and that page never sees the token.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "http/request.h"

namespace http {

inline constexpr const char* kTokenHeader = "X-Lotvane-Token";
// A link the user follows (a download) cannot carry a header: it carries the
// page token in this query parameter instead.
inline constexpr const char* kTokenParam = "token";

class SessionTable {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A session unused this long ends.
  static constexpr std::chrono::hours kIdleLimit{12};

  SessionTable();
  // For tests: replaces the clock.
  void SetClock(Clock clock);

  // Creates a session (128 random bits from the system's cryptographic source
  // each for the cookie and the page token), sets the cookie `sid` on the
  // response and returns the page token; empty when no session could be made.
  std::string newSession(Response& res);
  // True when the request carries a cookie `sid` of a live session.
  bool checkSession(const Request& req) const;
  // True when, besides, it carries that session's page token (header, or the
  // query parameter `token`).
  bool checkToken(const Request& req) const;
  // Ends every session but the request's own (after a password change).
  void endOthers(const Request& req);
  // Ends the request's own session (退出登录): its cookie and token stop working.
  void endSession(const Request& req);

 private:
  struct Entry {
    std::string token;
    std::chrono::steady_clock::time_point lastUse;
  };
  // The live entry of the request's cookie, its use noted; nullptr when none.
  const Entry* Find(const Request& req) const;

  Clock clock_;
  mutable std::mutex mu_;
  mutable std::unordered_map<std::string, Entry> sessions_;
};

// 128 random bits from the system's cryptographic source, as hex; empty when
// that source fails.
std::string NewSecret();

// Value of a cookie in the request's Cookie headers, empty when absent.
std::string CookieValue(const Request& req, const std::string& name);

}  // namespace http
