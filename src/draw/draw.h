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
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "draw/draw_stream.h"
#include "draw/pools.h"
#include "store/draw_pools.h"
#include "store/records.h"

namespace draw {

// Failure texts of DoAssign (the route puts "抽取失败:" in front). When rules
// or the scope left members out, the text names them in brackets.
inline constexpr const char* kFewLeaders = "组长人数不足，无法抽取";
inline constexpr const char* kFewInspectors = "执法人员数量不足，无法抽取";
inline constexpr const char* kFewMerchants = "被抽检单位数量不足，无法抽取";
inline constexpr const char* kDocFailed = "生成抽检结果出错，本次抽取未保存";
// Refusals of settings that make no draw.
inline constexpr const char* kBadGroupCount = "分组数量必须是大于0的整数";
inline constexpr const char* kBadInspectorCount = "每组执法人员数必须是不小于0的整数";
inline constexpr const char* kBadMerchantCount = "每组被抽检单位数必须是不小于0的整数";
inline constexpr const char* kNegativeInspectorCount = "每组执法人员数不能为负数，无法抽取";
inline constexpr const char* kNegativeMerchantCount = "每组被抽检单位数不能为负数，无法抽取";
// By ratio: the refusal of a ratio setting that is not a percentage follows
// the class's name ("A类", "未分类"); too few entities drawn for the groups.
inline constexpr const char* kBadRatio = "抽取比例必须是0到100之间的数（最多一位小数）";
inline constexpr const char* kNoRatioMerchants = "按比例抽取的市场主体为0户，无法抽取";

// Writes the result document of a finished draw and fills DocName/DocPath;
// an error when the document was not written (the draw then fails).
using DocWriter = std::function<base::Status(store::DrawRecord&)>;

struct AssignOptions {
  const Seed* seed = nullptr;  // null: 32 bytes from the system for this draw
  DocWriter genDoc;            // empty: the result document of the docx module
  // nullopt: the scope kept in the settings; empty lists: the whole registers
  std::optional<store::DrawScope> scope{};
  // When set, called once with the finished draw on a thread of its own while
  // the draw's commit is written to disk (the caller's work on the answer
  // overlaps the wait); DoAssign returns after it. Not called when no thread
  // can be started. It must not throw, and its work is the caller's to drop
  // when DoAssign fails.
  std::function<void(const store::DrawRecord&)> whileCommitting;
};

// The draw counts from the settings: at least one group, and no fewer than 0
// inspectors and entities per group, each written as a whole number in ASCII
// digits. Otherwise the refusal naming the first setting that makes no draw
// (kind kInvalidInput).
base::Result<Counts> ReadCounts(const std::map<std::string, std::string>& cfg);
// True when the settings ask for a draw by ratio (DRAW_MODE "ratio"); any
// other value, or none, is the draw by counts.
bool ReadsByRatio(const std::map<std::string, std::string>& cfg);
// The ratios from the settings (RATIO_A .. RATIO_NONE; a missing one is the
// default 3 %), or the refusal naming the first class whose ratio is not a
// percentage (kind kInvalidInput).
base::Result<Ratios> ReadRatios(const std::map<std::string, std::string>& cfg);
// "按比例抽取的市场主体7户，少于分组数量8组，无法抽取".
std::string FewRatioMerchants(int64_t drawn, int64_t groups);
// The rules from the settings: whole numbers, missing or unreadable as 0.
store::DrawRules ReadRules(const std::map<std::string, std::string>& cfg);
// The scope kept in the settings (SCOPE_AREAS, SCOPE_DEPTS, SCOPE_CATAGORIES).
store::DrawScope ReadScope(const std::map<std::string, std::string>& cfg);
// "a, b,,a" -> {"a", "b"}: a scope list as text, each value trimmed of spaces,
// empty ones and repeats left out, sorted.
std::vector<std::string> ScopeValues(const std::string& text);
// The list back as text, values joined by ",".
std::string ScopeText(const std::vector<std::string>& values);

// Runs one draw. On success returns the record with status 1 and its groups
// (each with Leader, Inspactors, Merchants, HisID, LeaderID and a copy of the
// record) and its ProofHash. On failure returns one of the texts above (the
// refusals of ReadCounts before anything is read or stored), kDocFailed with the cause or a store failure
// (kind kUnavailable when the database file could not be opened); in every
// failure case nothing is stored and no document of this draw is left behind.
base::Result<store::DrawRecord> DoAssign(const AssignOptions& options = {});

// The result document writer used when AssignOptions::genDoc is empty.
base::Status DefaultGenDoc(store::DrawRecord& his);

}  // namespace draw
