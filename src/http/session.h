// The session table: tokens issued since start, in memory, under a lock.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <unordered_set>

namespace http {

class SessionTable {
 public:
  // Creates a token (128 random bits from the system's cryptographic source,
  // hex), stores it and sets the cookie `sid` on the response.
  void newSession(httplib::Response& res);
  // True when the request carries a cookie `sid` whose value is in the table.
  bool checkSession(const httplib::Request& req) const;

 private:
  mutable std::mutex mu_;
  std::unordered_set<std::string> tokens_;
};

// Value of a cookie in the request's Cookie headers, empty when absent.
std::string CookieValue(const httplib::Request& req, const std::string& name);

}  // namespace http
