// Cryptographic services of the operating system's own libraries: OpenSSL on
// Linux, BCrypt on Windows. Safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

// Fills `out` with `n` bytes from the system's secure random source. False
// when the source cannot supply them (`out` is then not to be used).
bool RandomBytes(void* out, std::size_t n);

// The MD5 digest of `data` (RFC 1321).
std::array<unsigned char, 16> Md5Digest(std::string_view data);

}  // namespace platform
