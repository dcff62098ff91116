#include "http/login_guard.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

TEST(LoginGuard, BacksOffAfterFiveFailuresAndASuccessResets) {
  steady_clock::time_point now{};
  http::LoginGuard guard([&] { return now; });
  enum Want { kRight, kWrong, kRefused };
  struct Step {
    int advance;  // seconds before the try
    bool right;   // the password tried is right
    Want want;
  } steps[] = {
      {0, false, kWrong},   {0, false, kWrong}, {0, false, kWrong}, {0, false, kWrong},
      {0, false, kWrong},                        // fifth failure: 1 s back-off
      {0, true, kRefused},                       // refused even with the right password
      {1, false, kWrong},                        // 2 s
      {1, false, kRefused},                      // a refused try does not lengthen it
      {1, false, kWrong},                        // 4 s
      {3, false, kRefused}, {1, false, kWrong},  // 8 s
      {8, false, kWrong},                        // 16 s
      {16, false, kWrong},                       // 30 s from now on
      {29, true, kRefused}, {1, false, kWrong},  // still 30 s
      {30, true, kRight},                        // never locked out for good
      {0, false, kWrong},                        // the count starts again
      {0, false, kWrong},   {0, false, kWrong}, {0, false, kWrong}, {0, true, kRight},
  };
  int checks = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    now += seconds(steps[i].advance);
    const int before = checks;
    auto got = guard.Try([&]() -> base::Result<bool> {
      ++checks;
      return steps[i].right;
    });
    if (steps[i].want == kRefused) {
      EXPECT_FALSE(got.has_value());
      EXPECT_EQ(checks, before);  // the password is not looked at
    } else {
      ASSERT_TRUE(got.has_value());
      ASSERT_TRUE(got->ok());
      EXPECT_EQ(**got, steps[i].want == kRight);
    }
  }
}

TEST(LoginGuard, AnErrorCountsNeitherWay) {
  steady_clock::time_point now{};
  http::LoginGuard guard([&] { return now; });
  for (int i = 0; i < 4; ++i) (void)guard.Try([]() -> base::Result<bool> { return false; });
  for (int i = 0; i < 3; ++i) {
    auto got = guard.Try([]() -> base::Result<bool> { return base::Err("database is locked"); });
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->ok());
  }
  auto fifth = guard.Try([]() -> base::Result<bool> { return false; });
  ASSERT_TRUE(fifth.has_value());
  EXPECT_FALSE(guard.Try([]() -> base::Result<bool> { return true; }).has_value());
}

}  // namespace
