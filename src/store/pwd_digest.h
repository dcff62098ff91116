// The stored form of a password (`users.pwd`): PBKDF2-HMAC-SHA-256 under a
// salt of its own, written "pbkdf2-sha256$<rounds>$<salt hex>$<key hex>".
// Also reads the forms older releases left, so that a login can replace
// them. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// Rounds of a digest written now. A stored digest carries its own count, so
// raising this changes only digests written afterwards (and those a login
// replaces).
inline constexpr uint32_t kPwdRounds = 100000;

// The MD5 digest of `text` as 32 lowercase hex digits: what older releases
// stored as the password.
std::string Md5(std::string_view text);

// The stored form of `pwd` under a fresh random salt; empty when the system
// gave no random bytes.
std::string DigestPwd(std::string_view pwd);

// Whether `stored` is an MD5 digest as older releases stored it: 32
// lowercase hex digits.
bool IsMd5Digest(std::string_view stored);

// The stored MD5 digest `md5Hex` put beyond a quick guess without knowing
// the password: the same derivation over the MD5 text, written
// "pbkdf2-sha256-md5$<rounds>$<salt hex>$<key hex>". Empty when the system
// gave no random bytes. REQUIRES: IsMd5Digest(md5Hex).
std::string WrapMd5Digest(std::string_view md5Hex);

enum class PwdMatch {
  kNo,
  kYes,
  // Right, but `stored` is in an older form (MD5, wrapped MD5, other
  // rounds) that is to be replaced by DigestPwd(pwd).
  kYesStale,
};

// Whether `pwd` is the password of the stored digest `stored`, in any form
// this or an older release wrote; a form not known, or rounds beyond what a
// login can afford, never match. Digests are compared in constant time.
PwdMatch MatchPwd(std::string_view stored, std::string_view pwd);

}  // namespace store
