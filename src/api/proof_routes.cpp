#include "api/common.h"
#include "api/draw_answer.h"
#include "api/draw_scope.h"
#include "api/handlers.h"
#include "base/strings.h"
#include "draw/draw.h"
#include "draw/proof.h"
#include "draw/recuse.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"
#include "store/draw_pools.h"
#include "store/draw_record.h"
#include "store/record_json.h"
#include "store/risk_class.h"
#include "store/settings.h"

namespace api {
namespace {

// The draw named by "id"; 0 (no draw) when absent or not a number.
uint64_t DrawId(const Req& req) { return base::ParseUint64(http::Param(req, "id").value_or("")).value_or(0); }

// A kept hash as pasted: spaces around it dropped, hex digits in lower case.
std::string KeptHash(const Req& req) {
  return base::AsciiLower(base::TrimSpace(http::Param(req, "expect").value_or("")));
}

}  // namespace

void verifyHis(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  auto verdict = draw::Recheck(DrawId(req), KeptHash(req));
  if (!verdict.ok()) {
    if (verdict.kind() == base::ErrorKind::kNotFound) return http::renderFail(res, store::kNoProof);
    return FailWithLog(res, "复核失败", "re-check draw", verdict.failure());
  }
  http::renderSucc(res, verdict->consistent ? "复核一致" : "复核发现不一致",
                   {{"Consistent", verdict->consistent}, {"Difference", verdict->difference}});
}

void proofHis(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  const uint64_t id = DrawId(req);
  auto file = draw::ProofFile(id);
  if (!file.ok()) {
    if (file.kind() == base::ErrorKind::kNotFound) return http::renderFail(res, store::kNoProof);
    return FailWithLog(res, "导出失败", "proof file", file.failure());
  }
  AnswerBytes(req, res, *file, "draw-" + std::to_string(id) + "-proof", "json",
              "application/json; charset=utf-8");
}

// "/chainHead": the newest proof record's number, hash and time (0 and empty
// texts before the first draw); with download=1 the same as a text file to
// keep elsewhere.
void chainHead(const Req& req, Res& res) {
  auto head = store::ReadChainHead();
  if (!head.ok()) return FailWithLog(res, "获取失败", "chain head", head.failure());
  const store::ChainHead h = head->value_or(store::ChainHead{});
  const std::string time = *head ? h.time.ToRfc3339() : "";
  if (WantsDownload(req)) {
    if (!*head) return http::renderFail(res, "尚无抽取凭证");
    return AnswerBytes(req, res,
                       "Lotvane 抽取凭证链头\r\n记录序号 " + std::to_string(h.seq) + "\r\n记录指纹 " +
                           h.hash + "\r\n记录时间 " + time + "\r\n",
                       "chain-head-" + std::to_string(h.seq), "txt", "text/plain; charset=utf-8");
  }
  http::renderSucc(res, "获取成功", {{"Seq", h.seq}, {"Hash", h.hash}, {"Time", time}});
}

// "/pools": the pools a draw would have now, with the rules in force and the
// scope given, the rules' exclusions and the values the scope can choose from.
void pools(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  auto cfg = store::GetCfg();
  if (!cfg.ok()) return FailWithLog(res, "获取失败", "pool summary settings", cfg.failure());
  const store::DrawRules rules = draw::ReadRules(*cfg);
  const store::DrawScope scope = ReadScope(req).value_or(draw::ReadScope(*cfg));
  auto p = store::ReadPoolSummary({rules, scope, base::DateTime::Now(), /*byClass=*/true});
  if (!p.ok()) return FailWithLog(res, "获取失败", "pool summary", p.failure());
  auto choices = store::ReadScopeChoices();
  if (!choices.ok()) return FailWithLog(res, "获取失败", "scope choices", choices.failure());
  // Each class's pool with its ratio and what a draw by ratio would take
  // from it; a ratio that is not a percentage draws nothing (the draw
  // refuses it and says which).
  const auto ratios = draw::ReadRatios(*cfg);
  http::Json classes = http::Json::array();
  size_t merchants = 0;
  for (size_t i = 0; i < store::kRiskClasses.size(); ++i) {
    const auto pool = static_cast<int64_t>(p->classes[i].size());
    merchants += p->classes[i].size();
    const auto key = cfg->find(store::kRatioKeys[i]);
    classes.push_back({{"Class", std::string(store::kRiskClasses[i])},
                       {"Pool", pool},
                       {"Ratio", ratios.ok() ? draw::RatioText((*ratios)[i])
                                             : (key == cfg->end() ? std::string() : key->second)},
                       {"Draw", ratios.ok() ? draw::ClassDraw(pool, (*ratios)[i]) : 0}});
  }
  const auto& ex = p->excluded;
  std::string summary = "可抽组长 " + std::to_string(p->leaders.size()) + " 人，执法人员 " +
                        std::to_string(p->workers.size()) + " 人，市场主体 " + std::to_string(merchants) +
                        " 户；排除：证件过期 " + std::to_string(ex.expired) + "，暂停 " +
                        std::to_string(ex.paused) + "，近 " + std::to_string(rules.restDays) + " 天已抽 " +
                        std::to_string(ex.rested);
  if (rules.yearLimit > 0) summary += "，本年已抽满 " + std::to_string(ex.yearFull);
  if (ex.unreadable > 0) summary += "；有效期限无法识别 " + std::to_string(ex.unreadable) + " 人";
  http::Json data = {
      {"Leaders", p->leaders.size()},  {"Inspactors", p->workers.size()},
      {"Merchants", merchants},        {"Expired", ex.expired},
      {"Paused", ex.paused},           {"Rested", ex.rested},
      {"YearFull", ex.yearFull},       {"Unreadable", ex.unreadable},
      {"Validity", rules.validity},    {"RestDays", rules.restDays},
      {"YearLimit", rules.yearLimit},  {"Summary", summary},
      {"Classes", std::move(classes)}, {"Areas", choices->areas},
      {"Depts", choices->depts},       {"Catagories", choices->categories},
  };
  http::renderSucc(res, "获取成功", std::move(data));
}

void recuse(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  draw::RecuseRequest r;
  r.hisId = DrawId(req);
  r.memberId = base::ParseUint64(http::Param(req, "memberId").value_or("")).value_or(0);
  r.kind = http::Param(req, "kind").value_or("");
  r.reason = http::Param(req, "reason").value_or("");
  auto his = draw::Recuse(r);
  if (!his.ok()) {
    if (his.kind() == base::ErrorKind::kUnavailable)
      return http::renderFail(res, std::string("回避失败:") + kDbFailed);
    switch (his.kind()) {
      case base::ErrorKind::kInvalidInput:
      case base::ErrorKind::kNotFound:
        return http::renderFail(res, "回避失败:" + his.error());
      case base::ErrorKind::kIo:  // recorded, the document not written: said and logged
        logging::Error("recuse: " + his.error());
        return http::renderFail(res, "回避失败:" + his.error());
      default:
        return FailWithLog(res, "回避失败", "recuse", his.failure());
    }
  }
  http::renderSucc(res, "回避成功", DrawAnswer(*his));
}

}  // namespace api
