#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/common.h"
#include "api/handlers.h"
#include "base/strings.h"
#include "draw/draw.h"
#include "http/envelope.h"
#include "http/server.h"
#include "store/risk_class.h"
#include "store/settings.h"

namespace api {
namespace {

constexpr const char* kOrgNameTooLong = "保存配置失败，实施机关名称最多100字";

// The office's name as stored: spaces around it dropped; nullopt when over
// 100 characters.
std::optional<std::string> OrgName(const std::string& value) {
  std::string name(base::TrimSpace(value));
  if (base::CodePoints(name) > 100) return std::nullopt;
  return name;
}

// The office's name alone, from the 数据维护 page.
void SaveOrgName(const std::string& value, Res& res) {
  const auto name = OrgName(value);
  if (!name) return http::renderFail(res, kOrgNameTooLong);
  if (auto st = store::SaveCfg(store::kOrgName, *name); !st.ok()) {
    return FailWithLog(res, "保存失败", "save cfg " + std::string(store::kOrgName) + ": " + st.error());
  }
  http::renderSucc(res, "保存成功");
}

}  // namespace

void cfgs(const Req& req, Res& res) {
  auto m = store::GetCfg();
  if (!m.ok()) return FailWithLog(res, "获取失败", "cfgs", m.failure());
  http::Json data = http::Json::object();
  for (const auto& [name, value] : *m) data[name] = value;  // std::map: alphabetical
  http::renderSucc(res, "获取成功", std::move(data));
}

void saveCfg(const Req& req, Res& res) {
  const char* names[] = {store::kGroupCount, store::kInspectorCount, store::kMerchantCount};
  // ORG_NAME sent without the draw's counts is saved on its own.
  if (auto org = http::Param(req, store::kOrgName)) {
    bool counts = false;
    for (const char* n : names) counts = counts || http::Param(req, n).has_value();
    if (!counts) return SaveOrgName(*org, res);
  }
  std::string values[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = http::Param(req, names[i]).value_or("");
    if (values[i].empty()) return http::renderFail(res, "保存配置失败，输入数据无效");
  }
  // The draw's rules are optional: absent, they keep their values; given,
  // they must be whole numbers from 0 (RULE_VALIDITY 0 or 1).
  std::vector<std::pair<std::string, std::string>> save;
  for (int i = 0; i < 3; ++i) save.emplace_back(names[i], values[i]);
  struct Range {
    const char* key;
    int64_t max;
    const char* refusal;  // names the range
  };
  static constexpr Range kRules[] = {
      {store::kRuleValidity, 1, "保存配置失败，输入数据无效"},
      {store::kRuleRestDays, store::kMaxRestDays, "保存配置失败：间隔天数应为0到3650之间的整数"},
      {store::kRuleYearLimit, store::kMaxYearLimit, "保存配置失败：每户每年最多抽取次数应为0到366之间的整数"},
  };
  for (const Range& rule : kRules) {
    auto v = http::Param(req, rule.key);
    if (!v) continue;
    auto n = base::ParseInt64(*v);
    if (!n) return http::renderFail(res, "保存配置失败，输入数据无效");
    if (*n < 0 || *n > rule.max) return http::renderFail(res, rule.refusal);
    save.emplace_back(rule.key, std::to_string(*n));
  }
  // The draw mode and the ratios likewise: "count" or "ratio"; percentages
  // from 0 to 100 with at most one decimal, stored in their shortest form.
  if (auto mode = http::Param(req, store::kDrawMode)) {
    if (*mode != "count" && *mode != "ratio") return http::renderFail(res, "保存配置失败，输入数据无效");
    save.emplace_back(store::kDrawMode, *mode);
  }
  for (size_t i = 0; i < store::kRiskClasses.size(); ++i) {
    auto v = http::Param(req, store::kRatioKeys[i]);
    if (!v) continue;
    const auto tenths = draw::ParseRatio(base::TrimSpace(*v));
    if (!tenths) {
      const std::string cls(store::RiskClassLabel(store::kRiskClasses[i]));
      return http::renderFail(
          res, "保存配置失败：" + cls + (i == store::kUnclassed ? "" : "类") + draw::kBadRatio);
    }
    save.emplace_back(store::kRatioKeys[i], draw::RatioText(*tenths));
  }
  // The scope likewise: absent, kept; given, stored as a clean list ("" for
  // the whole registers).
  for (const char* scope : {store::kScopeAreas, store::kScopeDepts, store::kScopeCategories}) {
    if (auto v = http::Param(req, scope)) save.emplace_back(scope, draw::ScopeText(draw::ScopeValues(*v)));
  }
  if (auto org = http::Param(req, store::kOrgName)) {
    const auto name = OrgName(*org);
    if (!name) return http::renderFail(res, kOrgNameTooLong);
    save.emplace_back(store::kOrgName, *name);
  }
  for (const auto& [name, value] : save) {
    if (auto st = store::SaveCfg(name, value); !st.ok()) {
      return FailWithLog(res, "保存失败", "save cfg " + name + ": " + st.error());
    }
  }
  http::renderSucc(res, "保存成功");
}

}  // namespace api
