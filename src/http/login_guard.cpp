/*
 * Counts failed checks and keeps the time before which Try refuses; mu_ is held while `check`
 * runs, so `check` must not call back into the same guard, which would deadlock.
 */
#include "http/login_guard.h"

#include <algorithm>

namespace http {

LoginGuard::LoginGuard() : LoginGuard([] { return std::chrono::steady_clock::now(); }) {}

LoginGuard::LoginGuard(Clock clock) : clock_(std::move(clock)) {}

void LoginGuard::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_ = std::move(clock);
}

std::optional<base::Result<bool>> LoginGuard::Try(const std::function<base::Result<bool>()>& check) {
  std::lock_guard<std::mutex> lock(mu_);
  if (clock_() < until_) return std::nullopt;
  base::Result<bool> ok = check();
  if (!ok.ok()) return ok;
  if (*ok) {
    failures_ = 0;
    until_ = {};
    return ok;
  }
  ++failures_;
  if (failures_ >= kFreeFailures) {
    // 1 s after the fifth failure, then 2, 4, 8, 16 and 30 s from then on.
    const int doublings = std::min(failures_ - kFreeFailures, 5);
    // Capping the doublings at 5 keeps the shift small: the tenth failure gives 1 << 5 = 32 s, cut
    // to 30.
    const auto backoff = std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings), kMaxBackoff);
    // The clock is read again so that the wait starts when the check ends.
    until_ = clock_() + backoff;
  }
  return ok;
}

int LoginGuard::SecondsLeft() {
  std::lock_guard<std::mutex> lock(mu_);
  const auto left = until_ - clock_();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

}  // namespace http
