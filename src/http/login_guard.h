// The brake on password guessing: after kFreeFailures failed logins in a row,
// each further try must wait for a back-off that doubles from one second up
// to kMaxBackoff; a try made while it runs is refused without looking at the
// password. A success resets the count, so the user is never locked out for
// good. Tries are checked one at a time (under the guard's lock), so parallel
// requests cannot slip past the count. Safe on any number of threads.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "base/result.h"

namespace http {

class LoginGuard {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kMaxBackoff{30};

  LoginGuard();
  explicit LoginGuard(Clock clock);
  // For tests: replaces the clock.
  void SetClock(Clock clock);

  // Runs `check` (true: the password is right) unless a back-off runs.
  // Returns nullopt when the try was refused, else what `check` gave; a check
  // that failed with an error counts neither way.
  std::optional<base::Result<bool>> Try(const std::function<base::Result<bool>()>& check);
  // Whole seconds until a try is looked at again (rounded up); 0 when now.
  int SecondsLeft();

 private:
  Clock clock_;
  std::mutex mu_;
  int failures_ = 0;
  std::chrono::steady_clock::time_point until_{};
};

}  // namespace http
