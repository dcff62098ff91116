#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>

namespace platform {
namespace {

// One digest of `data` with the algorithm `algId`; an HMAC under `key` when
// `hmac` is set. On any failure the digest stays all zero.
template <std::size_t N>
std::array<unsigned char, N> Digest(LPCWSTR algId, bool hmac, std::string_view key, std::string_view data) {
  std::array<unsigned char, N> digest{};
  BCRYPT_ALG_HANDLE alg = nullptr;
  const ULONG flags = hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, algId, nullptr, flags))) return digest;
  BCRYPT_HASH_HANDLE hash = nullptr;
  auto* secret = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  const ULONG secretLen = hmac ? static_cast<ULONG>(key.size()) : 0;
  if (BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, hmac ? secret : nullptr, secretLen, 0))) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    bool ok = true;
    while (ok && left > 0) {
      const ULONG chunk = left > 0x40000000 ? 0x40000000 : static_cast<ULONG>(left);
      ok = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(p), chunk, 0));
      p += chunk;
      left -= chunk;
    }
    if (ok && !BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
      digest.fill(0);
    }
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(alg, 0);
  return digest;
}

}  // namespace

bool RandomBytes(void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ULONG chunk = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

std::array<unsigned char, 16> Md5Digest(std::string_view data) {
  return Digest<16>(BCRYPT_MD5_ALGORITHM, false, {}, data);
}

std::array<unsigned char, 32> Sha256Digest(std::string_view data) {
  return Digest<32>(BCRYPT_SHA256_ALGORITHM, false, {}, data);
}

std::array<unsigned char, 32> HmacSha256(std::string_view key, std::string_view data) {
  return Digest<32>(BCRYPT_SHA256_ALGORITHM, true, key, data);
}

}  // namespace platform
