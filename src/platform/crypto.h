// Cryptographic services of the operating system's own libraries: OpenSSL on
// Linux, BCrypt on Windows. Safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Fills `out` with `n` bytes from the system's secure random source. False
// when the source cannot supply them (`out` is then not to be used).
bool RandomBytes(void* out, std::size_t n);

// The MD5 digest of `data` (RFC 1321).
std::array<unsigned char, 16> Md5Digest(std::string_view data);

// The SHA-256 digest of `data` (FIPS 180-4).
std::array<unsigned char, 32> Sha256Digest(std::string_view data);

// HMAC-SHA-256 of `data` under `key` (RFC 2104, RFC 4231).
std::array<unsigned char, 32> HmacSha256(std::string_view key, std::string_view data);

// PBKDF2 with HMAC-SHA-256 (RFC 8018): 32 bytes derived from `password` and
// `salt` over `rounds` iterations. nullopt when the library refuses (rounds
// 0, or more than it takes).
std::optional<std::array<unsigned char, 32>> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                                          uint32_t rounds);

// Whether `a` and `b` hold the same bytes, in a time that depends on their
// lengths only (for comparing digests with what a caller sent).
bool SameBytes(std::string_view a, std::string_view b);

}  // namespace platform
