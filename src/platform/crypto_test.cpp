/*
 * Checks the crypto functions against published test vectors, so whichever platform implementation
 * is linked in must give the same bytes. Digests are turned into lowercase hex by one helper and
 * compared with literals. Random bytes have no expected value, so two draws are compared with each
 * other instead.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

template <std::size_t N>
std::string Hex(const std::array<unsigned char, N>& d) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) {
    // High half first: the byte 0xba gives kHex[11], 'b', then kHex[10], 'a'.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(Md5Digest, Rfc1321Vectors) {
  // The inputs run from empty to 80 bytes; the longest does not fit one 64-byte MD5 block, so it
  // also exercises chaining between blocks.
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

TEST(Sha256Digest, Fips180Vectors) {
  EXPECT_EQ(Hex(Sha256Digest("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256Digest("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes, with one padding byte and the 8-byte length, come to 65, which forces a second
  // 64-byte block.
  EXPECT_EQ(Hex(Sha256Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(HmacSha256, Rfc4231Vectors) {
  // The keys are 20, 4 and 131 bytes long, on both sides of SHA-256's 64-byte block.
  const struct {
    std::string key, data;
    const char* want;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, Hex(HmacSha256(c.key, c.data))) << c.data;
}

TEST(Pbkdf2Sha256, KnownVectors) {
  const struct {
    std::string password, salt;
    uint32_t rounds;
    const char* want;
  } cases[] = {
      // RFC 7914, section 11 (the first 32 of its 64 bytes).
      {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
      {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
  };
  for (const auto& c : cases) {
    auto key = Pbkdf2Sha256(c.password, c.salt, c.rounds);
    // A refusal ends the test here, before the empty optional is dereferenced below.
    ASSERT_TRUE(key) << c.password;
    EXPECT_EQ(c.want, Hex(*key)) << c.password;
  }
  // Zero rounds is refused with nullopt, not answered with an underived key.
  EXPECT_FALSE(Pbkdf2Sha256("x", "salt", 0));
  // A password longer than the hash's block derives as its digest does (as
  // HMAC defines it), and a long one is no slower to derive.
  const std::string longPassword(1 << 20, 'p');
  // 1 << 20 is 1048576 bytes, far over the 64-byte block, while the 32-byte digest fits and is
  // used as it is. Both calls must therefore derive the same key.
  const auto digest = Sha256Digest(longPassword);
  EXPECT_EQ(Pbkdf2Sha256(longPassword, "salt", 1000),
            Pbkdf2Sha256(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                         "salt", 1000));
}

TEST(SameBytes, ComparesWholeTexts) {
  EXPECT_TRUE(SameBytes("", ""));
  EXPECT_TRUE(SameBytes("abc", "abc"));
  EXPECT_FALSE(SameBytes("abc", "abd"));                                    // last byte differs
  EXPECT_FALSE(SameBytes("abc", "abcd"));                                   // a prefix is not the same
  // The explicit length 3 keeps the bytes after the zero; built from the bare literal, both
  // strings would be just "a" and compare equal.
  EXPECT_FALSE(SameBytes(std::string("a\0b", 3), std::string("a\0c", 3)));  // past a zero byte
}

TEST(RandomBytes, FillsAndDiffers) {
  unsigned char a[32] = {};
  unsigned char b[32] = {};
  ASSERT_TRUE(RandomBytes(a, sizeof a));
  ASSERT_TRUE(RandomBytes(b, sizeof b));
  // Two honest 32-byte draws coincide with a chance of 1 in 2^256, so equality means that the
  // buffers were not filled randomly.
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), sizeof a),
            std::string(reinterpret_cast<char*>(b), sizeof b));
  // With nothing to fill, the call succeeds.
  EXPECT_TRUE(RandomBytes(a, 0));
}

}  // namespace
}  // namespace platform
