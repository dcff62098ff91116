#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string Hex(const std::array<unsigned char, 16>& d) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(Md5Digest, Rfc1321Vectors) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"管理员", "b1dae9bc5cabbc13e4bee21af11cdb8d"},  // UTF-8 bytes hashed as they are
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, Hex(Md5Digest(c.in))) << c.in;
}

TEST(RandomBytes, FillsAndDiffers) {
  unsigned char a[32] = {};
  unsigned char b[32] = {};
  ASSERT_TRUE(RandomBytes(a, sizeof a));
  ASSERT_TRUE(RandomBytes(b, sizeof b));
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), sizeof a), std::string(reinterpret_cast<char*>(b), sizeof b));
  EXPECT_TRUE(RandomBytes(a, 0));
}

}  // namespace
}  // namespace platform
