// Sources of the draw's random numbers. A source belongs to one draw and is
// used by one thread; the system source is seeded once from the operating
// system's cryptographic generator, a seeded source repeats itself for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "base/result.h"

namespace draw {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniformly distributed whole number r with 0 <= r < n.
  // REQUIRES: n >= 1
  virtual uint64_t Below(uint64_t n) = 0;
};

// Mersenne twister (64-bit) with unbiased bounded draws.
class SeededSource : public RandomSource {
 public:
  explicit SeededSource(uint64_t seed) : gen_(seed) {}
  explicit SeededSource(std::seed_seq& seq) : gen_(seq) {}
  uint64_t Below(uint64_t n) override;

 private:
  std::mt19937_64 gen_;
};

// A source seeded with 256 bits from the system's cryptographic generator
// (OpenSSL RAND_bytes). Error when the system cannot supply them.
base::Result<std::unique_ptr<RandomSource>> NewSystemSource();

// 0 <= r < n from `src`. REQUIRES: n >= 1
int64_t Randn(RandomSource& src, int64_t n);

}  // namespace draw
