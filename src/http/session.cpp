/*
 * Keeps login sessions in a map from cookie secret to page token and time of last use. newSession
 * adds entries; checkSession and checkToken both go through Find, which drops an entry idle too
 * long and otherwise renews it, so a successful lookup extends the session. Find takes no lock
 * itself: its callers hold mu_ for the call and for as long as they use the returned pointer.
 */
#include "http/session.h"

#include "base/strings.h"
#include "platform/crypto.h"

namespace http {

std::string CookieValue(const Request& req, const std::string& name) {
  for (const std::string& h : req.Headers("Cookie")) {
    size_t pos = 0;
    while (pos < h.size()) {
      size_t end = h.find(';', pos);
      if (end == std::string::npos) end = h.size();
      std::string part = h.substr(pos, end - pos);
      size_t b = part.find_first_not_of(' ');
      if (b != std::string::npos) part.erase(0, b);
      size_t eq = part.find('=');
      // The whole name must match, case included: looking for `sid`, the part `sid2=x` is passed
      // over.
      if (eq != std::string::npos && part.compare(0, eq, name) == 0 && eq == name.size()) {
        std::string v = part.substr(eq + 1);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        // The size check keeps a lone quote from counting as both ends; `"ab"` has length 4 and
        // gives `ab`.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
      }
      // After the last part end is h.size(), so pos passes the size and the loop ends.
      pos = end + 1;
    }
  }
  return std::string();
}

std::string NewSecret() {
  unsigned char raw[16];
  if (!platform::RandomBytes(raw, sizeof raw)) return {};
  return base::HexLower(raw, sizeof raw);
}

SessionTable::SessionTable() : clock_([] { return std::chrono::steady_clock::now(); }) {}

void SessionTable::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_ = std::move(clock);
}

std::string SessionTable::newSession(Response& res) {
  // Without the random source no session can be made; the login then has none.
  const std::string sid = NewSecret();
  const std::string token = NewSecret();
  if (sid.empty() || token.empty()) return {};
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = clock_();
    // This sweep removes sessions whose cookie never comes back, which Find would not meet. An
    // entry idle for exactly kIdleLimit stays.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      it = now - it->second.lastUse > kIdleLimit ? sessions_.erase(it) : std::next(it);
    }
    sessions_[sid] = Entry{token, now};
  }
  res.SetHeader("Set-Cookie", "sid=" + sid + "; Path=/; HttpOnly; SameSite=Strict");
  return token;
}

const SessionTable::Entry* SessionTable::Find(const Request& req) const {
  const std::string sid = CookieValue(req, "sid");
  if (sid.empty()) return nullptr;
  auto it = sessions_.find(sid);
  if (it == sessions_.end()) return nullptr;
  const auto now = clock_();
  if (now - it->second.lastUse > kIdleLimit) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.lastUse = now;
  return &it->second;
}

bool SessionTable::checkSession(const Request& req) const {
  std::lock_guard<std::mutex> lock(mu_);
  return Find(req) != nullptr;
}

bool SessionTable::checkToken(const Request& req) const {
  std::string sent = req.Header(kTokenHeader);
  if (sent.empty()) {
    std::vector<std::string> sentAsParam = req.Values(kTokenParam);
    // A repeated parameter is ambiguous and is not used: two values leave sent empty and the check
    // fails.
    if (sentAsParam.size() == 1) sent = std::move(sentAsParam.front());
  }
  if (sent.empty()) return false;
  std::lock_guard<std::mutex> lock(mu_);
  const Entry* e = Find(req);
  return e && platform::SameBytes(e->token, sent);
}

void SessionTable::endOthers(const Request& req) {
  const std::string sid = CookieValue(req, "sid");
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // A cookie that matches no entry spares none, so the table ends up empty.
    it = it->first == sid ? std::next(it) : sessions_.erase(it);
  }
}

void SessionTable::endSession(const Request& req) {
  const std::string sid = CookieValue(req, "sid");
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.erase(sid);
}

}  // namespace http
