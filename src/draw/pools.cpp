/*
 * Makes the random choices of a draw: picks without replacement, groups formed by fixed counts or
 * by class ratios, and the exact integer arithmetic of those ratios. Both constructions take their
 * randomness from one stream, so the order of the Pick calls is part of the result, even across
 * different pools. Pick does not check for an exhausted pool; sizes have to be tested beforehand,
 * for example with Enough.
 */
#include "draw/pools.h"

#include <algorithm>
#include <utility>

namespace draw {

uint64_t Pool::Pick(DrawStream& stream) {
  // The front of ids_ holds the picks so far, in order. With {10, 20, 30, 40}, taken_ 1 and
  // Below(3) giving 2, j is 3: 20 and 40 swap places and 40 is handed out.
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

std::optional<int64_t> ParseRatio(std::string_view text) {
  int64_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (i >= 3) return std::nullopt;  // more than 100 in any case
    whole = whole * 10 + (text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  int64_t tenth = 0;
  if (i < text.size()) {
    if (text[i] != '.' || i + 2 != text.size() || text[i + 1] < '0' || text[i + 1] > '9') return std::nullopt;
    tenth = text[i + 1] - '0';
  }
  const int64_t tenths = whole * 10 + tenth;
  if (tenths > 1000) return std::nullopt;
  return tenths;
}

std::string RatioText(int64_t tenths) {
  std::string out = std::to_string(tenths / 10);
  if (tenths % 10) out += "." + std::to_string(tenths % 10);
  return out;
}

int64_t ClassDraw(int64_t pool, int64_t tenths) {
  if (pool <= 0 || tenths <= 0) return 0;
  // pool * tenths / 1000 rounded up; a register's pool is far below the
  // range where the product could overflow.
  return std::min<int64_t>(pool, (pool * tenths + 999) / 1000);
}

std::vector<GroupPicks> ConstructByRatio(int64_t groups, int64_t inspectorsPerGroup, const ClassCounts& draws,
                                         DrawStream& stream, Pool& leaders, Pool& workers,
                                         const std::array<Pool*, 5>& classes) {
  std::vector<GroupPicks> out(static_cast<size_t>(groups));
  int64_t total = 0;
  for (int64_t d : draws) total += d;
  for (auto& g : out) g.merchants.reserve(static_cast<size_t>(total / groups + 1));
  size_t next = 0;  // the group the next entity goes to
  for (size_t c = 0; c < classes.size(); ++c) {
    for (int64_t i = 0; i < draws[c]; ++i) {
      out[next].merchants.push_back(classes[c]->Pick(stream));
      // The position carries over from class to class: with 2 groups and draws of 3 and 2, the
      // second class starts at group 1, and the groups end with 3 and 2 entities.
      next = next + 1 == out.size() ? 0 : next + 1;
    }
  }
  for (auto& g : out) {
    g.leader = leaders.Pick(stream);
    g.inspectors.reserve(static_cast<size_t>(inspectorsPerGroup));
    for (int64_t i = 0; i < inspectorsPerGroup; ++i) g.inspectors.push_back(workers.Pick(stream));
  }
  return out;
}

}  // namespace draw
