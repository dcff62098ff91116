// The proof of a draw (docs/draw-proof.md): pools packed as delta varints
// under zlib with the SHA-256 of their unpacked bytes, the record bodies of a
// draw and of a recusal, and the re-check that replays a draw from its seed
// and pools and compares it with what is stored. Pure functions apart from
// Recheck's reading of the store; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "draw/draw_stream.h"
#include "draw/pools.h"
#include "base/datetime.h"
#include "store/draw_pools.h"
#include "store/draw_record.h"

namespace draw {

// The construction's version, written into every record: 1 for a draw by
// counts, 2 for a draw by ratio per credit-risk class.
inline constexpr int kConstruction = 1;
inline constexpr int kRatioConstruction = 2;

// The pool kind of a class's entities in a draw by ratio: "merchants_A" ..
// "merchants_D", "merchants_none" (index in store::kRiskClasses).
std::string ClassPoolKind(size_t cls);

// Ascending ids as delta varints (LEB128, first delta from 0).
std::string VarintIds(const std::vector<uint64_t>& ids);
// The pool's record: count, SHA-256 (hex) of VarintIds, zlib of VarintIds.
store::PoolBlob PackPool(const std::string& kind, const std::vector<uint64_t>& ids);
// The ids back; an error when the bytes are not a packed ascending list or
// do not match the blob's count and fingerprint (the text names the fault).
base::Result<std::vector<uint64_t>> UnpackPool(const store::PoolBlob& blob);

std::string HexDigest(const std::string& bytes);  // SHA-256, lowercase hex

struct DrawFacts {
  uint64_t hisId = 0;
  base::DateTime time;
  Seed seed{};
  int construction = kConstruction;
  Counts counts;  // by ratio: M unused
  store::DrawRules rules;
  store::DrawScope scope;
  // leaders, workers, then merchants or (by ratio) the class pools
  std::vector<store::PoolBlob> pools;
  // By ratio: each class's percentage, pool size and the entities drawn from it.
  Ratios ratios{};
  ClassCounts classPools{}, classDraws{};
  std::vector<GroupPicks> groups;
};
std::string DrawBody(const DrawFacts& f, const std::string& prevHash);

struct RecusalFacts {
  uint64_t hisId = 0;
  base::DateTime time;
  size_t group = 0;  // index of the group in the draw, from 0
  store::MemberKind kind = store::MemberKind::kInspector;
  uint64_t memberId = 0;
  std::string reason;
  std::vector<uint64_t> skipped;  // picks no longer usable when the recusal was made
  uint64_t replacement = 0;
  int construction = kConstruction;  // the draw's
  std::string pool;                  // by ratio, an entity's: the class pool of the replacement
};
std::string RecusalBody(const RecusalFacts& f, const std::string& prevHash);

// The state of a draw replayed from its record: the stream and pools as they
// stand after the draw and its recusals, and the groups they give.
struct Replay {
  explicit Replay(const Seed& seed) : stream(seed) {}
  DrawStream stream;
  int construction = kConstruction;
  std::map<std::string, std::vector<uint64_t>> pools;  // by kind, in their shuffled order
  std::map<std::string, size_t> taken;                 // ... and the picks made from each
  std::vector<GroupPicks> groups;
};

// The kind of the pool that a replacement for `memberId` comes from: the
// leaders, the workers, the entities or, by ratio, the pool of the entity's
// class (the one it was picked from). Empty when no pool has handed it out.
std::string ReplacementPool(const Replay& rp, store::MemberKind kind, uint64_t memberId);

// What a re-check found: consistent, or the first difference in words.
struct Verdict {
  bool consistent = false;
  std::string difference;
};

// Checks the chain from the draw's first record to the newest and the chain
// head, that a record hashed `expect` (when not empty) is in it unchanged, the
// draw's pools against their fingerprints, replays the draw and its recusals
// and compares the result with the record and the stored groups. `replay`
// (when not null) receives the replayed state, for a further recusal.
Verdict CheckEvidence(const store::DrawEvidence& ev, uint64_t hisId, Replay* replay = nullptr,
                      const std::string& expect = "");

// The re-check of draw `hisId` from the store, with a kept hash `expect`
// (may be empty). A store error or a draw without a record is an error;
// everything else is a verdict.
base::Result<Verdict> Recheck(uint64_t hisId, const std::string& expect = "");

// The proof file of draw `hisId` (JSON text): its records, the number and
// hash of every record from the one before the draw's first to the newest
// ("chain"), its pools and its groups as stored, for tools/verify_draw.py.
base::Result<std::string> ProofFile(uint64_t hisId);

}  // namespace draw
