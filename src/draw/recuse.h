// Recusal: one member of a finished draw is replaced, with the reason on
// record. The replacement is the next pick from the same pool with the same
// stream (docs/draw-proof.md, "Recusal"), so a re-check reproduces it. Runs
// in one write transaction; a new result document is written afterwards and
// the old one kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "draw/draw.h"
#include "store/history.h"
#include "store/records.h"

namespace draw {

inline constexpr const char* kRecuseNoReason = "请填写回避理由";
inline constexpr const char* kRecuseBadKind = "回避人员类型无效";
inline constexpr const char* kRecuseNotInDraw = "该人员不在本次抽取结果中";
inline constexpr const char* kRecuseNoneLeft = "可替补的人员不足，无法回避";

struct RecuseRequest {
  uint64_t hisId = 0;
  uint64_t memberId = 0;
  std::string kind;  // "inspector" (a leader or an inspector) or "merchant"
  std::string reason;
};

// A document writer for the draw after a recusal, given the draw's recusals
// (the newest last); empty: the result document of the docx module.
using RecusalDocWriter = std::function<base::Status(store::DrawRecord&, const std::vector<store::Recusal>&)>;

// Replaces the member and returns the updated draw with its groups and its
// recusals (as "/showHis" gives it) and the new record's hash in ProofHash. Errors: the
// texts above (kind kInvalidInput), store::kNoProof for a draw without a
// proof record, the re-check's difference when the draw no longer checks,
// a store failure.
base::Result<store::LoadedDraw> Recuse(const RecuseRequest& r, const RecusalDocWriter& genDoc = {});

}  // namespace draw
