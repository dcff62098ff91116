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

std::optional<std::array<unsigned char, 32>> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                                          uint32_t rounds) {
  if (rounds == 0 || password.size() > 0x7fffffff || salt.size() > 0x7fffffff) return std::nullopt;
  // HMAC uses a key longer than SHA-256's block as its digest, so handing
  // over the digest gives the same result; BCrypt would otherwise hash a long
  // password again in every round (a 1 MB password took minutes).
  std::array<unsigned char, 32> shortKey{};
  if (password.size() > 64) {
    shortKey = Sha256Digest(password);
    password = std::string_view(reinterpret_cast<const char*>(shortKey.data()), shortKey.size());
  }
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return std::nullopt;
  }
  std::array<unsigned char, 32> key{};
  // An empty password or salt is passed as a null pointer with length 0.
  auto bytes = [](std::string_view s) {
    return s.empty() ? nullptr : reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
  };
  const NTSTATUS st = BCryptDeriveKeyPBKDF2(alg, bytes(password), static_cast<ULONG>(password.size()),
                                            bytes(salt), static_cast<ULONG>(salt.size()), rounds, key.data(),
                                            static_cast<ULONG>(key.size()), 0);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (!BCRYPT_SUCCESS(st)) return std::nullopt;
  return key;
}

bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // BCrypt has no comparison of its own: every byte is looked at, whatever
  // the first difference.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff = diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return diff == 0;
}

}  // namespace platform
