#include "store/register.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseStrId, SplitsSkipsBlanksAndZeroesTheUnreadable) {
  struct Case {
    std::vector<std::string> in;
    std::vector<uint64_t> want;
  } cases[] = {
      {{"3,7,12"}, {3, 7, 12}},
      {{"3,,7"}, {3, 7}},      // empty piece skipped
      {{"3, ,7,  "}, {3, 7}},  // all-space pieces skipped
      {{"3, 7"}, {3, 0}},      // spaces are not trimmed
      {{"abc"}, {0}},
      {{""}, {}},
      {{}, {}},
      {{"7,7", "1"}, {7, 7, 1}},  // order and repeats kept, values joined
      {{"18446744073709551615"}, {18446744073709551615ull}},
      {{"18446744073709551616", "-1", "+2", "0x10"}, {0, 0, 0, 0}},  // out of range, signs, hex
  };
  for (const auto& c : cases) EXPECT_EQ(store::parseStrId(c.in), c.want) << (c.in.empty() ? "" : c.in[0]);
}

}  // namespace
