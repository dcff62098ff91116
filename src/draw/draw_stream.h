// The draw's random numbers, reproducible from the draw's seed alone
// (docs/draw-proof.md): the stream is HMAC-SHA-256 in counter mode keyed by a
// 32-byte seed, whole numbers below n come from it by rejection sampling. A
// stream belongs to one draw and is used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace draw {

using Seed = std::array<unsigned char, 32>;

// 32 bytes from the operating system's cryptographic source; an error when
// the system cannot supply them.
base::Result<Seed> NewSeed();

// Seed <-> 64 lowercase hex digits. ParseSeed: nullopt unless exactly that.
std::string SeedHex(const Seed& seed);
std::optional<Seed> ParseSeed(const std::string& hex);

class DrawStream {
 public:
  explicit DrawStream(const Seed& seed);

  // The next 8 bytes of the stream as a big-endian whole number.
  uint64_t Next64();
  // A whole number r with 0 <= r < n, uniform: 8-byte values at or above the
  // largest multiple of n below 2^64 are thrown away and the next are taken.
  // REQUIRES: n >= 1
  uint64_t Below(uint64_t n);

 private:
  void Refill();

  std::string key_;
  std::array<unsigned char, 32> block_{};
  size_t used_ = 32;      // bytes of block_ already handed out
  uint64_t counter_ = 0;  // index of the next block
};

}  // namespace draw
