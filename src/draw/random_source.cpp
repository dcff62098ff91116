/*
 * Draws bounded random integers from a generator seeded once with operating system randomness,
 * failing rather than falling back to a weaker seed.
 */
#include "draw/random_source.h"

#include <array>

#include "platform/crypto.h"

namespace draw {

uint64_t SeededSource::Below(uint64_t n) {
  // Both bounds are inclusive, hence n - 1: n = 6 yields 0 to 5.
  std::uniform_int_distribution<uint64_t> dist(0, n - 1);
  return dist(gen_);
}

base::Result<std::unique_ptr<RandomSource>> NewSystemSource() {
  std::array<uint32_t, 8> words{};
  if (!platform::RandomBytes(words.data(), sizeof(words))) {
    return base::Err("系统随机数来源不可用");
  }
  // Named because the constructor takes a non-const reference.
  std::seed_seq seq(words.begin(), words.end());
  return std::unique_ptr<RandomSource>(std::make_unique<SeededSource>(seq));
}

int64_t Randn(RandomSource& src, int64_t n) {
  return static_cast<int64_t>(src.Below(static_cast<uint64_t>(n)));
}

}  // namespace draw
