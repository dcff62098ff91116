#include "draw/pools.h"

#include <utility>

namespace draw {

uint64_t Pool::Pick(DrawStream& stream) {
  const size_t j = taken_ + static_cast<size_t>(stream.Below(left()));
  std::swap(ids_[taken_], ids_[j]);
  return ids_[taken_++];
}

bool Enough(size_t have, int64_t groups, int64_t each) {
  int64_t need = 0;
  if (groups < 0 || each < 0 || __builtin_mul_overflow(groups, each, &need)) return false;
  return static_cast<uint64_t>(need) <= have;
}

std::vector<GroupPicks> Construct(const Counts& c, DrawStream& stream, Pool& leaders, Pool& workers,
                                  Pool& merchants) {
  std::vector<GroupPicks> groups(static_cast<size_t>(c.G));
  for (auto& g : groups) {
    g.leader = leaders.Pick(stream);
    g.inspectors.reserve(c.K);
    for (int64_t i = 0; i < c.K; ++i) g.inspectors.push_back(workers.Pick(stream));
    g.merchants.reserve(c.M);
    for (int64_t i = 0; i < c.M; ++i) g.merchants.push_back(merchants.Pick(stream));
  }
  return groups;
}

}  // namespace draw
