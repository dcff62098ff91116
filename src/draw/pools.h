// The construction of a draw (docs/draw-proof.md): picks without
// replacement from pools held in ascending id order, by a partial
// Fisher-Yates shuffle driven by the draw's stream. Pure: the same seed and
// pools give the same groups everywhere, which is what a re-check relies on.
// A pool belongs to one draw and one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// A draw by ratio: one percentage per credit-risk class (A, B, C, D, 未分类;
// store/risk_class.h), held in tenths of a percent (0 .. 1000).
using Ratios = std::array<int64_t, 5>;
// The entities to draw per class.
using ClassCounts = std::array<int64_t, 5>;

// "3", "2.5", "100", "0.0": a percentage from 0 to 100 with at most one
// decimal, in tenths; nullopt for anything else.
std::optional<int64_t> ParseRatio(std::string_view text);
// The tenths back as the shortest text ("3", "2.5").
std::string RatioText(int64_t tenths);
// ceil(pool * ratio) when the ratio is above 0, never more than the pool.
int64_t ClassDraw(int64_t pool, int64_t tenths);

// Construction 2 (docs/draw-proof.md): `draws[c]` picks from each class's
// pool in the order of the classes; the entities so picked, in that order,
// dealt over the G groups in turn (the i-th, from 0, to group i mod G); then
// group after group its leader and its K inspectors.
// REQUIRES: the pools hold enough (G leaders, G*K workers, draws[c] in class c).
std::vector<GroupPicks> ConstructByRatio(int64_t groups, int64_t inspectorsPerGroup, const ClassCounts& draws,
                                         DrawStream& stream, Pool& leaders, Pool& workers,
                                         const std::array<Pool*, 5>& classes);

}  // namespace draw
