// The construction of a draw (docs/draw-proof.md): picks without
// replacement from pools held in ascending id order, by a partial
// Fisher-Yates shuffle driven by the draw's stream. Pure: the same seed and
// pools give the same groups everywhere, which is what a re-check relies on.
// A pool belongs to one draw and one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "draw/draw_stream.h"

namespace draw {

class Pool {
 public:
  // Picks from `ids` (ascending), which it reorders; `ids` must outlive the pool.
  // `taken`: picks already made from it (a pool taken up again).
  explicit Pool(std::vector<uint64_t>& ids, size_t taken = 0) : ids_(ids), taken_(taken) {}

  size_t size() const { return ids_.size(); }
  size_t left() const { return ids_.size() - taken_; }
  size_t taken() const { return taken_; }
  // One step of the shuffle: j := taken + Below(left), swap positions taken
  // and j, hand out position taken. REQUIRES: left() > 0
  uint64_t Pick(DrawStream& stream);

 private:
  std::vector<uint64_t>& ids_;
  size_t taken_ = 0;
};

// The draw counts: settings read as whole numbers.
struct Counts {
  int64_t G = 0;  // GROUP_COUNT
  int64_t K = 0;  // INSPACTOR_COUNT
  int64_t M = 0;  // MAERCHENT_COUNT
};

struct GroupPicks {
  uint64_t leader = 0;
  std::vector<uint64_t> inspectors;
  std::vector<uint64_t> merchants;
  bool operator==(const GroupPicks&) const = default;
};

// True when the pools hold enough members for the counts.
bool Enough(size_t have, int64_t groups, int64_t each);

// Group after group: its leader, then its K inspectors, then its M entities.
// REQUIRES: the pools hold enough (G leaders, G*K workers, G*M entities).
std::vector<GroupPicks> Construct(const Counts& c, DrawStream& stream, Pool& leaders, Pool& workers,
                                  Pool& merchants);

}  // namespace draw
