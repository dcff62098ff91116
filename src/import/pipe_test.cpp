#include "import/pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace import {
namespace {

using IntPipe = Pipe<std::string, int>;

TEST(Pipe, HandsOverEveryRecordInOrder) {
  // Below one batch, exactly one, and many times the queue's depth.
  for (int n : {0, 1, static_cast<int>(IntPipe::kBatch),
                static_cast<int>(IntPipe::kBatch * IntPipe::kDepth * 10 + 7)}) {
    std::vector<std::string> got;
    auto result = IntPipe::Run(
        [&](const IntPipe::Put& put) -> base::Result<int> {
          for (int i = 0; i < n; ++i) {
            if (!put("record " + std::to_string(i))) return base::Err("stopped");
          }
          return n;
        },
        [&](const std::string& rec) {
          got.push_back(rec);
          return base::Status::Ok();
        });
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, n);
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], "record " + std::to_string(i));
  }
}

TEST(Pipe, FailureOnEitherSideEndsBothWithThatError) {
  // The consumer fails: the producer is told to stop and the consumer's error wins.
  int consumed = 0;
  bool producerStopped = false;
  auto result = IntPipe::Run(
      [&](const IntPipe::Put& put) -> base::Result<int> {
        for (int i = 0; i < 1000000000; ++i) {
          if (!put("x")) {
            producerStopped = true;
            return base::Err("stopped");
          }
        }
        return 0;
      },
      [&](const std::string&) -> base::Status {
        if (++consumed == 700) return base::Err("store failed");
        return base::Status::Ok();
      });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "store failed");
  EXPECT_TRUE(producerStopped);
  EXPECT_EQ(consumed, 700);

  // The producer fails: what it put before is still consumed, then its error.
  consumed = 0;
  result = IntPipe::Run(
      [&](const IntPipe::Put& put) -> base::Result<int> {
        for (int i = 0; i < 300; ++i) put("x");
        return base::Err("damaged sheet");
      },
      [&](const std::string&) {
        ++consumed;
        return base::Status::Ok();
      });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "damaged sheet");
  EXPECT_EQ(consumed, 300);
}

}  // namespace
}  // namespace import
