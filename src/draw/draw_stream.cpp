/*
 * Turns a 32-byte seed into a repeatable sequence of whole numbers. Below takes its values from
 * Next64, which eats block_ byte by byte and has Refill compute the next block when it is used up.
 * Calls advance shared state, so a draw is reproduced only by the same calls in the same order
 * with the same bounds.
 */
#include "draw/draw_stream.h"

#include <algorithm>
#include <limits>

#include "base/strings.h"
#include "platform/crypto.h"

namespace draw {

base::Result<Seed> NewSeed() {
  Seed seed{};
  if (!platform::RandomBytes(seed.data(), seed.size())) return base::Err("系统随机数来源不可用");
  return seed;
}

std::string SeedHex(const Seed& seed) { return base::HexLower(seed.data(), seed.size()); }

std::optional<Seed> ParseSeed(const std::string& hex) {
  const auto bytes = base::FromHexLower(hex);
  if (!bytes || bytes->size() != Seed().size()) return std::nullopt;
  Seed seed{};
  std::copy(bytes->begin(), bytes->end(), seed.begin());
  return seed;
}

DrawStream::DrawStream(const Seed& seed) : key_(reinterpret_cast<const char*>(seed.data()), seed.size()) {}

void DrawStream::Refill() {
  char counter[8];
  for (int i = 0; i < 8; ++i) counter[i] = static_cast<char>(counter_ >> (56 - 8 * i));
  block_ = platform::HmacSha256(key_, std::string_view(counter, sizeof counter));
  ++counter_;
  used_ = 0;
}

uint64_t DrawStream::Next64() {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    // used_ starts at 32, so the first read computes block 0; a block then serves four calls.
    if (used_ == block_.size()) Refill();
    v = v << 8 | block_[used_++];
  }
  return v;
}

uint64_t DrawStream::Below(uint64_t n) {
  // 2^64 mod n, computed without 2^64: (2^64 - n) mod n.
  const uint64_t waste = (0 - n) % n;
  // For n = 10 waste is 6, so the six highest values are rejected and the accepted ones divide
  // evenly among the ten remainders. For a power of two waste is 0 and nothing is rejected.
  const uint64_t last = std::numeric_limits<uint64_t>::max() - waste;  // largest accepted value
  for (;;) {
    const uint64_t x = Next64();
    if (x <= last) return x % n;
  }
}

}  // namespace draw
