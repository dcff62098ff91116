#include "http/session.h"

#include "platform/crypto.h"

#include <stdexcept>

namespace http {

std::string CookieValue(const httplib::Request& req, const std::string& name) {
  auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& h = it->second;
    size_t pos = 0;
    while (pos < h.size()) {
      size_t end = h.find(';', pos);
      if (end == std::string::npos) end = h.size();
      std::string part = h.substr(pos, end - pos);
      size_t b = part.find_first_not_of(' ');
      if (b != std::string::npos) part.erase(0, b);
      size_t eq = part.find('=');
      if (eq != std::string::npos && part.compare(0, eq, name) == 0 && eq == name.size()) {
        std::string v = part.substr(eq + 1);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
      }
      pos = end + 1;
    }
  }
  return std::string();
}

void SessionTable::newSession(httplib::Response& res) {
  unsigned char raw[16];
  if (!platform::RandomBytes(raw, sizeof raw)) {
    // No token can be made without the random source; the login then has no session.
    return;
  }
  static const char* kHex = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (unsigned char b : raw) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    tokens_.insert(token);
  }
  res.set_header("Set-Cookie", "sid=" + token + "; Path=/; HttpOnly; SameSite=Strict");
}

bool SessionTable::checkSession(const httplib::Request& req) const {
  const std::string sid = CookieValue(req, "sid");
  if (sid.empty()) return false;
  std::lock_guard<std::mutex> lock(mu_);
  return tokens_.count(sid) > 0;
}

}  // namespace http
