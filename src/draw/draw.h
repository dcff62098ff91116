// The random draw: forms the configured number of groups (one leader, K
// inspectors, M market entities each) from the pools the store gives with the
// office's rules and the draw's scope applied, and stores the draw with its
// groups and its proof record in one transaction, has the result document
// written and returns the finished record. The picks follow
// docs/draw-proof.md, so the stored seed and pools reproduce them. Draws run
// one at a time in the process.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/result.h"
#include "draw/draw_stream.h"
#include "draw/pools.h"
#include "store/draw_pools.h"
#include "store/records.h"

namespace draw {

// Failure texts of DoAssign (the route puts "抽取失败:" in front). When rules
// or the scope left members out, the text names them in brackets.
inline constexpr const char* kFewLeaders = "组长人数不足，无法抽取";
inline constexpr const char* kFewInspactors = "执法人员数量不足，无法抽取";
inline constexpr const char* kFewMerchants = "被抽检单位数量不足，无法抽取";
inline constexpr const char* kDocFailed = "生成抽检结果出错，本次抽取未保存";

// Writes the result document of a finished draw and fills DocName/DocPath;
// an error when the document was not written (the draw then fails).
using DocWriter = std::function<base::Status(store::InspactHis&)>;

struct AssignOptions {
  const Seed* seed = nullptr;  // null: 32 bytes from the system for this draw
  DocWriter genDoc;            // empty: the result document of the docx module
  store::DrawScope scope{};    // empty lists: the whole registers
};

// The draw counts and rules from the settings: whole numbers, missing or
// unreadable as 0.
Counts ReadCounts(const std::map<std::string, std::string>& cfg);
store::DrawRules ReadRules(const std::map<std::string, std::string>& cfg);

// Runs one draw. On success returns the record with status 1 and its groups
// (each with Leader, Inspactors, Merchants, HisID, LeaderID and a copy of the
// record) and its ProofHash. On failure returns one of the texts above, a
// refusal of negative settings, kDocFailed with the cause or a store failure
// (kind kUnavailable when the database file could not be opened); in every
// failure case nothing is stored and no document of this draw is left behind.
base::Result<store::InspactHis> DoAssign(const AssignOptions& options = {});

// The result document writer used when AssignOptions::genDoc is empty.
base::Status DefaultGenDoc(store::InspactHis& his);

}  // namespace draw
