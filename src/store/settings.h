// The draw settings (counts, rules, scope), stored as Config rows. Each call
// opens its own handle.
#pragma once

#include <cstdint>

#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "store/records.h"

namespace store {

inline constexpr const char* kGroupCount = "GROUP_COUNT";
inline constexpr const char* kInspectorCount = "INSPACTOR_COUNT";
inline constexpr const char* kMerchantCount = "MAERCHENT_COUNT";
// The draw's rules: 1 leaves out inspectors whose certificate has ended; the
// number of days an entity drawn is spared (0 = off).
inline constexpr const char* kRuleValidity = "RULE_VALIDITY";
inline constexpr const char* kRuleRestDays = "RULE_REST_DAYS";
// At most this many draws of one entity in a calendar year (0 = off).
inline constexpr const char* kRuleYearLimit = "RULE_YEAR_LIMIT";
// The largest values an office may set: ten years' rest, a draw a day.
inline constexpr int64_t kMaxRestDays = 3650;
inline constexpr int64_t kMaxYearLimit = 366;
// How the entities are drawn: "count" (MAERCHENT_COUNT per group) or "ratio"
// (a percentage of each credit-risk class's pool, RATIO_A .. RATIO_NONE, as
// text with at most one decimal).
inline constexpr const char* kDrawMode = "DRAW_MODE";
inline constexpr const char* kRatioA = "RATIO_A";
inline constexpr const char* kRatioB = "RATIO_B";
inline constexpr const char* kRatioC = "RATIO_C";
inline constexpr const char* kRatioD = "RATIO_D";
inline constexpr const char* kRatioNone = "RATIO_NONE";
// The ratio settings in the order of the classes (store/risk_class.h).
inline constexpr const char* kRatioKeys[5] = {kRatioA, kRatioB, kRatioC, kRatioD, kRatioNone};
// The draw's scope as chosen last: values joined by "," (empty = not limited).
inline constexpr const char* kScopeAreas = "SCOPE_AREAS";
inline constexpr const char* kScopeDepts = "SCOPE_DEPTS";
inline constexpr const char* kScopeCategories = "SCOPE_CATAGORIES";
// The office that carries out the checks (实施机关), named on the publication list.
inline constexpr const char* kOrgName = "ORG_NAME";

// All live settings rows in table order.
base::Result<std::vector<Config>> FindAllCfg();
// Name -> value; when two live rows share a name the later one wins.
base::Result<std::map<std::string, std::string>> GetCfg();
// Sets the value of the live rows named `cfgName`; a name without a row adds nothing.
base::Status SaveCfg(const std::string& cfgName, const std::string& cfgValue);

}  // namespace store
