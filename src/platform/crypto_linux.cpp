/*
 * Implements the platform's digests, HMAC, key derivation, random bytes and comparison on
 * OpenSSL's libcrypto. The functions keep no state here between calls and do not depend on each
 * other. RandomBytes splits a long request, and Pbkdf2Sha256 refuses arguments, that would not fit
 * OpenSSL's int parameters.
 */
#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>

namespace platform {

bool RandomBytes(void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    // RAND_bytes takes an int count, so a request of 3221225472 bytes goes as 2147483647 and then
    // 1073741825.
    const int chunk = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    if (RAND_bytes(p, chunk) != 1) return false;
    p += chunk;
    n -= static_cast<std::size_t>(chunk);
  }
  return true;
}

std::array<unsigned char, 16> Md5Digest(std::string_view data) {
  std::array<unsigned char, 16> digest{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_md5(), nullptr);
  return digest;
}

std::array<unsigned char, 32> Sha256Digest(std::string_view data) {
  std::array<unsigned char, 32> digest{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr);
  return digest;
}

std::array<unsigned char, 32> HmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, 32> mac{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(), &len);
  return mac;
}

std::optional<std::array<unsigned char, 32>> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                                          uint32_t rounds) {
  // Must come before the int casts below, which could turn a larger value negative.
  if (rounds == 0 || rounds > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX)
    return std::nullopt;
  std::array<unsigned char, 32> key{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(rounds), EVP_sha256(), static_cast<int>(key.size()),
                        key.data()) != 1) {
    return std::nullopt;
  }
  return key;
}

bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Reads a.size() bytes from both sides, so the lengths must already match; unlike memcmp, it
  // does not stop at the first difference.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
