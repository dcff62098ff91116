#include "draw/draw.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/strings.h"
#include "draw/proof.h"
#include "log/log.h"
#include "store/draw_tx.h"
#include "store/risk_class.h"
#include "store/settings.h"

namespace draw {
namespace {

// One draw at a time: two presses must not draw the same members.
std::mutex g_drawMu;
// The pools' identities, reused from draw to draw (guarded by g_drawMu): a
// register of a million entities needs 8 MB of them, and taking that afresh
// on every request thread leaves each thread's allocator holding a copy.
store::DrawPools g_pools;

base::Error StoreFailure(const base::Error& cause) {
  logging::Error("draw store failure: " + cause.message);
  return base::Err("数据库操作失败，本次抽取未保存（" + cause.message + "）", cause.kind);
}
base::Error StoreFailure(const std::string& cause) { return StoreFailure(base::Err(cause)); }

// "组长人数不足，无法抽取（排除：证件过期 2，暂停 1）": the rules that left
// members of this pool out, when any did.
base::Error TooFew(const std::string& text, const store::Exclusions& ex, bool persons,
                   const store::DrawScope& scope) {
  std::string why;
  auto add = [&](const std::string& part) { why += (why.empty() ? "" : "，") + part; };
  if (persons) {
    if (ex.expired) add("证件过期 " + std::to_string(ex.expired));
    if (ex.paused) add("暂停 " + std::to_string(ex.paused));
    if (!scope.depts.empty() || !scope.categories.empty()) add("限定单位/执法类别");
  } else {
    if (ex.rested) add("近期已抽 " + std::to_string(ex.rested));
    if (ex.yearFull) add("本年已抽满 " + std::to_string(ex.yearFull));
    if (!scope.areas.empty()) add("限定地区");
  }
  return base::Err(why.empty() ? text : text + "（排除：" + why + "）");
}

// Takes the record of a drawn member out of `loaded` (each is drawn once).
template <class R>
base::Result<R> Drawn(std::unordered_map<uint64_t, R>& loaded, uint64_t id) {
  auto it = loaded.find(id);
  if (it == loaded.end()) return StoreFailure("drawn member " + std::to_string(id) + " could not be read");
  return std::move(it->second);
}

// How many entities a draw takes: per class by ratio (`classDraws`), or G·M.
struct EntityCounts {
  ClassCounts classPools{}, classDraws{};
  int64_t drawn = 0;  // entities in all
};

// Reads the pools the rules and the scope leave and checks that they can
// form the groups; the counts of entities to take, or why not.
base::Result<EntityCounts> ReadPools(store::DrawTx& tx, const Counts& c, const Ratios* ratios,
                                     const store::PoolQuery& query) {
  if (auto st = tx.ReadPools(query, g_pools); !st.ok()) return StoreFailure(st.failure());
  const store::DrawScope& scope = query.scope;
  logging::Infof("Leader count {}", g_pools.leaders.size());
  if (!Enough(g_pools.leaders.size(), c.G, 1)) return TooFew(kFewLeaders, g_pools.excluded, true, scope);
  if (!Enough(g_pools.workers.size(), c.G, c.K)) return TooFew(kFewInspectors, g_pools.excluded, true, scope);
  EntityCounts n;
  if (ratios) {
    for (size_t i = 0; i < n.classPools.size(); ++i) {
      n.classPools[i] = static_cast<int64_t>(g_pools.classes[i].size());
      n.classDraws[i] = ClassDraw(n.classPools[i], (*ratios)[i]);
      n.drawn += n.classDraws[i];
    }
    if (n.drawn == 0) return TooFew(kNoRatioMerchants, g_pools.excluded, false, scope);
    if (n.drawn < c.G) return TooFew(FewRatioMerchants(n.drawn, c.G), g_pools.excluded, false, scope);
  } else {
    if (!Enough(g_pools.merchants.size(), c.G, c.M))
      return TooFew(kFewMerchants, g_pools.excluded, false, scope);
    n.drawn = c.G * c.M;
  }
  return n;
}

// The facts the proof record states, with the pools packed as read
// (ascending), before the picks reorder them.
DrawFacts RecordedFacts(const Counts& c, const Ratios* ratios, const store::PoolQuery& query,
                        const Seed& seed, const EntityCounts& n) {
  DrawFacts facts;
  facts.time = query.at;
  facts.seed = seed;
  facts.counts = c;
  facts.rules = query.rules;
  facts.scope = query.scope;
  facts.pools = {PackPool("leaders", g_pools.leaders), PackPool("workers", g_pools.workers)};
  if (ratios) {
    facts.construction = kRatioConstruction;
    facts.ratios = *ratios;
    facts.classPools = n.classPools;
    facts.classDraws = n.classDraws;
    for (size_t i = 0; i < n.classPools.size(); ++i)
      facts.pools.push_back(PackPool(ClassPoolKind(i), g_pools.classes[i]));
  } else {
    facts.pools.push_back(PackPool("merchants", g_pools.merchants));
  }
  return facts;
}

// The picks: the groups formed from the seed's stream and the pools.
std::vector<GroupPicks> FormGroups(const Counts& c, const Ratios* ratios, const Seed& seed,
                                   const EntityCounts& n) {
  DrawStream stream(seed);
  Pool leaders(g_pools.leaders), workers(g_pools.workers);
  if (ratios) {
    std::vector<Pool> pools;
    pools.reserve(g_pools.classes.size());
    std::array<Pool*, 5> classes{};
    for (size_t i = 0; i < classes.size(); ++i) classes[i] = &pools.emplace_back(g_pools.classes[i]);
    return ConstructByRatio(c.G, c.K, n.classDraws, stream, leaders, workers, classes);
  }
  Pool merchants(g_pools.merchants);
  return Construct(c, stream, leaders, workers, merchants);
}

// Stores the draw's row and its groups: raises the drawn members' counters
// (reading their records back), then writes each group with its members.
base::Status StoreGroups(store::DrawTx& tx, const Counts& c, const std::vector<GroupPicks>& picks,
                         int64_t drawn, store::DrawRecord& his) {
  std::vector<uint64_t> personIds, merchantIds;
  personIds.reserve(c.G * (c.K + 1));
  merchantIds.reserve(drawn);
  for (const auto& g : picks) {
    personIds.push_back(g.leader);
    personIds.insert(personIds.end(), g.inspectors.begin(), g.inspectors.end());
    merchantIds.insert(merchantIds.end(), g.merchants.begin(), g.merchants.end());
  }
  const base::DateTime raisedAt = base::DateTime::Now();
  auto people = tx.RaiseInspectors(personIds, raisedAt);
  if (!people.ok()) return StoreFailure(people.failure());
  auto entities = tx.RaiseMerchants(merchantIds, raisedAt);
  if (!entities.ok()) return StoreFailure(entities.failure());

  if (auto st = tx.InsertHis(his); !st.ok()) return StoreFailure(st.failure());
  logging::Info("Init Data ...");
  logging::Infof("Before extract len(Groups)={}", c.G);

  std::vector<store::DrawGroup> groups;
  groups.reserve(c.G);
  for (size_t i = 0; i < picks.size(); ++i) {
    const GroupPicks& pick = picks[i];
    store::DrawGroup g;
    logging::Infof("第{}组", i + 1);
    auto leader = Drawn(*people, pick.leader);
    if (!leader.ok()) return leader.failure();
    g.Leader = std::move(*leader);
    logging::Info("组长 ：" + g.Leader.ToString());
    logging::Info("执法人员 :");
    g.Inspectors.emplace().reserve(c.K);
    for (size_t w = 0; w < pick.inspectors.size(); ++w) {
      auto ins = Drawn(*people, pick.inspectors[w]);
      if (!ins.ok()) return ins.failure();
      g.Inspectors->push_back(std::move(*ins));
      logging::Infof("  {}  {}", w + 1, g.Inspectors->back().ToString());
    }
    logging::Info("被检单位 :");
    g.Merchants.emplace().reserve(pick.merchants.size());
    for (size_t m = 0; m < pick.merchants.size(); ++m) {
      auto mc = Drawn(*entities, pick.merchants[m]);
      if (!mc.ok()) return mc.failure();
      g.Merchants->push_back(std::move(*mc));
      logging::Infof("  {}  {}", m + 1, g.Merchants->back().ToString());
    }
    g.His = his;
    if (auto st = tx.SaveGroup(g); !st.ok()) return StoreFailure(st.failure());
    his.UpdatedAt = g.His.UpdatedAt;
    groups.push_back(std::move(g));
    logging::Infof("len(Groups)={}", c.G);
  }
  his.Groups = std::move(groups);
  // What is left of the records taken into the groups goes before the
  // document is made (when `people` and `entities` end here).
  logging::Info("Extract Finish!");
  return base::Status::Ok();
}

// The proof record, chained to the one before it; the draw takes its hash
// and number.
base::Status SaveProof(store::DrawTx& tx, DrawFacts facts, store::DrawRecord& his) {
  facts.hisId = his.ID;
  auto prev = tx.LastRecordHash();
  if (!prev.ok()) return StoreFailure(prev.failure());
  store::NewDrawRecord record;
  record.hisId = his.ID;
  record.kind = "draw";
  record.body = DrawBody(facts, *prev);
  record.hash = HexDigest(record.body);
  record.pools = std::move(facts.pools);
  auto seq = tx.SaveRecord(record);
  if (!seq.ok()) return StoreFailure(seq.failure());
  his.ProofHash = record.hash;
  his.ProofSeq = *seq;
  return base::Status::Ok();
}

// Writes the document and names it in the draw's row. A draw is only stored
// with the document it wrote: on failure the names may be a file of another
// draw, and that one must stay.
base::Status WriteDocument(store::DrawTx& tx, const DocWriter& genDoc, store::DrawRecord& his,
                           std::string& docFile) {
  logging::Info("Gen doc");
  if (auto st = genDoc(his); !st.ok()) {
    logging::Error("生成抽检结果出错：" + st.error());
    his.DocName.clear();
    return base::Err(std::string(kDocFailed) + "（" + st.error() + "）");
  }
  docFile = his.DocPath + his.DocName;
  if (auto st = tx.FinishHis(his); !st.ok()) return StoreFailure(st.failure());
  logging::Info("Save Result");
  return base::Status::Ok();
}

// Everything of a draw between BEGIN and COMMIT. `docFile` receives the path
// of a written document so that the caller can remove it when the draw fails.
// `ratios`: a draw by ratio (construction 2); null for one by counts.
base::Status RunDraw(store::DrawTx& tx, const Counts& c, const Ratios* ratios, const store::DrawRules& rules,
                     const store::DrawScope& scope, const Seed& seed, const DocWriter& genDoc,
                     store::DrawRecord& his, std::string& docFile) {
  his.DrawTime = base::DateTime::Now();
  const store::PoolQuery query{rules, scope, his.DrawTime, ratios != nullptr};
  auto counts = ReadPools(tx, c, ratios, query);
  if (!counts.ok()) return counts.failure();
  DrawFacts facts = RecordedFacts(c, ratios, query, seed, *counts);

  his.GroupCount = c.G;
  his.InspectorsPerGroup = c.K;
  // By ratio the groups differ by one at most: the first groups' size.
  his.GpMerchantCount = ratios ? (counts->drawn + c.G - 1) / c.G : c.M;
  his.Status = 0;
  logging::Infof("Start Extract,GroupCount={},InspectorsPerGroup={},GpMerchantCount={}", c.G, c.K, c.M);

  facts.groups = FormGroups(c, ratios, seed, *counts);
  if (auto st = StoreGroups(tx, c, facts.groups, counts->drawn, his); !st.ok()) return st;
  if (auto st = SaveProof(tx, std::move(facts), his); !st.ok()) return st;
  return WriteDocument(tx, genDoc, his, docFile);
}

void RemoveDocument(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) logging::Error("cannot remove the document of a failed draw " + path + ": " + ec.message());
}

std::optional<int64_t> CfgNumber(const std::map<std::string, std::string>& cfg, const char* name) {
  auto it = cfg.find(name);
  if (it == cfg.end()) return std::nullopt;
  return base::ParseInt64(it->second);
}

int64_t CfgInt(const std::map<std::string, std::string>& cfg, const char* name) {
  return CfgNumber(cfg, name).value_or(0);
}

std::string CfgText(const std::map<std::string, std::string>& cfg, const char* name) {
  auto it = cfg.find(name);
  return it == cfg.end() ? std::string() : it->second;
}

base::Error Refuse(const char* text) { return base::Err(text, base::ErrorKind::kInvalidInput); }

}  // namespace

base::Result<Counts> ReadCounts(const std::map<std::string, std::string>& cfg) {
  const auto g = CfgNumber(cfg, store::kGroupCount);
  if (!g || *g < 1) return Refuse(kBadGroupCount);
  const auto k = CfgNumber(cfg, store::kInspectorCount);
  if (!k) return Refuse(kBadInspectorCount);
  if (*k < 0) return Refuse(kNegativeInspectorCount);
  const auto m = CfgNumber(cfg, store::kMerchantCount);
  if (!m) return Refuse(kBadMerchantCount);
  if (*m < 0) return Refuse(kNegativeMerchantCount);
  return Counts{*g, *k, *m};
}

std::vector<std::string> ScopeValues(const std::string& text) {
  std::vector<std::string> out;
  for (std::string& v : base::Split(text, ',')) {
    const auto first = v.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    out.push_back(v.substr(first, v.find_last_not_of(' ') - first + 1));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string ScopeText(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : ",") + v;
  return out;
}

store::DrawScope ReadScope(const std::map<std::string, std::string>& cfg) {
  return store::DrawScope{ScopeValues(CfgText(cfg, store::kScopeAreas)),
                          ScopeValues(CfgText(cfg, store::kScopeDepts)),
                          ScopeValues(CfgText(cfg, store::kScopeCategories))};
}

store::DrawRules ReadRules(const std::map<std::string, std::string>& cfg) {
  store::DrawRules r;
  r.validity = CfgInt(cfg, store::kRuleValidity) != 0;
  // A file from before the ranges were checked may hold any number.
  r.restDays = std::clamp<int64_t>(CfgInt(cfg, store::kRuleRestDays), 0, store::kMaxRestDays);
  r.yearLimit = std::clamp<int64_t>(CfgInt(cfg, store::kRuleYearLimit), 0, store::kMaxYearLimit);
  return r;
}

bool ReadsByRatio(const std::map<std::string, std::string>& cfg) {
  return CfgText(cfg, store::kDrawMode) == "ratio";
}

base::Result<Ratios> ReadRatios(const std::map<std::string, std::string>& cfg) {
  Ratios out{};
  for (size_t i = 0; i < out.size(); ++i) {
    auto it = cfg.find(store::kRatioKeys[i]);
    const auto tenths = ParseRatio(it == cfg.end() ? std::string_view("3") : std::string_view(it->second));
    if (!tenths) {
      const std::string_view cls = store::RiskClassLabel(store::kRiskClasses[i]);
      return base::Err(std::string(cls) + (i == store::kUnclassed ? "" : "类") + kBadRatio,
                       base::ErrorKind::kInvalidInput);
    }
    out[i] = *tenths;
  }
  return out;
}

std::string FewRatioMerchants(int64_t drawn, int64_t groups) {
  return "按比例抽取的市场主体" + std::to_string(drawn) + "户，少于分组数量" + std::to_string(groups) +
         "组，无法抽取";
}

base::Result<store::DrawRecord> DoAssign(const AssignOptions& options) {
  std::lock_guard<std::mutex> lock(g_drawMu);
  // A line per drawn member: written in blocks, not one write each.
  logging::Batch logBatch;

  auto cfg = store::GetCfg();
  if (!cfg.ok()) return StoreFailure(cfg.failure());
  const auto counts = ReadCounts(*cfg);
  if (!counts.ok()) return counts.failure();
  const Counts c = *counts;
  std::optional<Ratios> ratios;
  if (ReadsByRatio(*cfg)) {
    auto read = ReadRatios(*cfg);
    if (!read.ok()) return read.failure();
    ratios = *read;
  }
  const store::DrawRules rules = ReadRules(*cfg);
  const store::DrawScope scope = options.scope ? *options.scope : ReadScope(*cfg);

  Seed seed{};
  if (options.seed) {
    seed = *options.seed;
  } else {
    auto fresh = NewSeed();
    if (!fresh.ok()) return fresh.failure();
    seed = *fresh;
  }
  const DocWriter& genDoc = options.genDoc ? options.genDoc : DocWriter(DefaultGenDoc);

  auto tx = store::DrawTx::Begin();
  if (!tx.ok()) return StoreFailure(tx.failure());
  store::DrawRecord his;
  std::string docFile;
  auto st = RunDraw(**tx, c, ratios ? &*ratios : nullptr, rules, scope, seed, genDoc, his, docFile);
  if (st.ok()) {
    // `his` is only read from here on, by both threads.
    std::thread alongside;
    try {
      if (options.whileCommitting) alongside = std::thread(options.whileCommitting, std::cref(his));
    } catch (const std::system_error& e) {
      logging::Error(std::string("draw: no thread beside the commit: ") +
                     e.what());  // the work is left undone
    }
    if (auto done = (*tx)->Commit(); !done.ok()) st = StoreFailure(done.failure());
    if (alongside.joinable()) alongside.join();
  }
  if (!st.ok()) {
    (*tx).reset();  // rolls back before the document goes
    RemoveDocument(docFile);
    return st.failure();
  }
  return his;
}

}  // namespace draw
