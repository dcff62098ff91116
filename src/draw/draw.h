// The random draw: forms the configured number of groups (one leader, K
// inspectors, M market entities each) from the live registers, stores the draw
// with its groups in one transaction, has the result document written and
// returns the finished record. Draws run one at a time in the process.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/result.h"
#include "draw/random_source.h"
#include "store/records.h"

namespace draw {

// Failure texts of DoAssign (the route puts "抽取失败:" in front).
inline constexpr const char* kFewLeaders = "组长人数不足，无法抽取";
inline constexpr const char* kFewInspactors = "执法人员数量不足，无法抽取";
inline constexpr const char* kFewMerchants = "被抽检单位数量不足，无法抽取";
inline constexpr const char* kInspactorPoolEmpty = "执法人数不足，无法抽取";
inline constexpr const char* kDocFailed = "生成抽检结果出错，本次抽取未保存";

// Writes the result document of a finished draw and fills DocName/DocPath;
// an error when the document was not written (the draw then fails).
using DocWriter = std::function<base::Status(store::InspactHis&)>;

struct AssignOptions {
  RandomSource* random = nullptr;  // null: a source seeded once from the system for this draw
  DocWriter genDoc;                // empty: the result document of the docx module
};

// The draw counts: settings read as whole numbers, missing or unreadable as 0.
struct Counts {
  int64_t G = 0;  // GROUP_COUNT
  int64_t K = 0;  // INSPACTOR_COUNT
  int64_t M = 0;  // MAERCHENT_COUNT
};
Counts ReadCounts(const std::map<std::string, std::string>& cfg);

// Runs one draw. On success returns the record with status 1 and its groups
// (each with Leader, Inspactors, Merchants, HisID, LeaderID and a copy of the
// record). On failure returns one of the texts above, a refusal of negative
// settings, kDocFailed with the cause or a store failure (kind kUnavailable
// when the database file could not be opened); in every failure case nothing
// is stored and no document of this draw is left behind.
base::Result<store::InspactHis> DoAssign(const AssignOptions& options = {});

// The result document writer used when AssignOptions::genDoc is empty.
base::Status DefaultGenDoc(store::InspactHis& his);

}  // namespace draw
