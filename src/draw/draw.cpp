#include "draw/draw.h"

#include <filesystem>
#include <mutex>
#include <cstdint>
#include <optional>

#include "base/strings.h"
#include "draw/group_writer.h"
#include "draw/pools.h"
#include "log/log.h"
#include "store/db.h"
#include "store/repo.h"
#include "store/settings.h"

namespace draw {
namespace {

// One draw at a time: two presses must not draw the same members.
std::mutex g_drawMu;
// The pools' identities, reused from draw to draw (guarded by g_drawMu): a
// register of a million entities needs 8 MB of them, and taking that afresh
// on every request thread leaves each thread's allocator holding a copy.
PersonIds g_personIds;
std::vector<uint64_t> g_merchantIds;

// Largest number of entities drawn by probing; larger draws read the ids.
constexpr size_t kMaxSample = 1u << 20;

base::Error StoreFailure(const base::Error& cause) {
  logging::Error("draw store failure: " + cause.message);
  return base::Err("数据库操作失败，本次抽取未保存（" + cause.message + "）", cause.kind);
}
base::Error StoreFailure(const std::string& cause) { return StoreFailure(base::Err(cause)); }

// True when `have` members cover `groups` × `each`.
bool Enough(size_t have, int64_t groups, int64_t each) {
  int64_t need = 0;
  if (__builtin_mul_overflow(groups, each, &need)) return false;
  return static_cast<uint64_t>(need) <= have;
}

// Draws the members of every group, group after group: leader, inspectors,
// entities. Returns the ids in that order per kind.
struct Picks {
  std::vector<uint64_t> leaders, inspactors, merchants;
};
base::Result<Picks> PickAll(const Counts& c, Pool& leaders, Pool& workers, Pool& mcs, RandomSource& random) {
  Picks p;
  p.leaders.reserve(c.G);
  p.inspactors.reserve(c.G * c.K);
  p.merchants.reserve(c.G * c.M);
  for (int64_t i = 0; i < c.G; ++i) {
    auto l = leaders.Pick(random);
    if (!l.ok()) return l.failure();
    p.leaders.push_back(*l);
    for (int64_t w = 0; w < c.K; ++w) {
      auto id = workers.Pick(random);
      if (!id.ok()) return id.failure();
      p.inspactors.push_back(*id);
    }
    for (int64_t m = 0; m < c.M; ++m) {
      auto id = mcs.Pick(random);
      if (!id.ok()) return id.failure();
      p.merchants.push_back(*id);
    }
  }
  return p;
}

// Loads the drawn entities; an entity found unnamed is replaced in its place
// by a further pick. Error kFewMerchants when the named ones run out.
base::Result<std::unordered_map<uint64_t, store::Merchant>> LoadUsableMerchants(SQLite::Database& db, Pool& mcs,
                                                                               RandomSource& random,
                                                                               std::vector<uint64_t>& ids) {
  std::unordered_map<uint64_t, store::Merchant> usable;
  usable.reserve(ids.size());
  std::vector<size_t> open(ids.size());
  for (size_t i = 0; i < open.size(); ++i) open[i] = i;
  while (!open.empty()) {
    std::vector<uint64_t> want;
    want.reserve(open.size());
    for (size_t at : open) want.push_back(ids[at]);
    auto got = LoadMerchants(db, want);
    if (!got.ok()) return StoreFailure(got.failure());
    for (auto& [id, mc] : *got) {
      if (!mc.Name.empty()) usable.emplace(id, std::move(mc));
    }
    std::vector<size_t> still;
    for (size_t at : open) {
      if (usable.count(ids[at])) continue;
      auto again = mcs.Pick(random);
      if (!again.ok()) return again.failure();
      ids[at] = *again;
      still.push_back(at);
    }
    open = std::move(still);
  }
  return usable;
}

template <class R>
base::Result<R> Drawn(const std::unordered_map<uint64_t, R>& loaded, uint64_t id) {
  auto it = loaded.find(id);
  if (it == loaded.end()) return StoreFailure("drawn member " + std::to_string(id) + " could not be read");
  return it->second;
}

// Everything of a draw between BEGIN and COMMIT. `docFile` receives the path
// of a written document so that the caller can remove it when the draw fails.
base::Status RunDraw(SQLite::Database& db, const Counts& c, RandomSource& random, const DocWriter& genDoc,
                     store::InspactHis& his, std::string& docFile) {
  if (auto st = ReadPersonIds(db, g_personIds); !st.ok()) return StoreFailure(st.failure());
  Pool leaders(g_personIds.leaders, kFewLeaders);
  logging::Infof("Leader count {}", leaders.size());
  if (leaders.size() < static_cast<uint64_t>(c.G)) return base::Err(kFewLeaders);

  Pool workers(g_personIds.workers, kInspactorPoolEmpty);
  if (!Enough(workers.size(), c.G, c.K)) return base::Err(kFewInspactors);

  // Entities: a random sample found by probing identities, so that a register
  // of a million rows is not read; when the register is too sparse or too small
  // for that, the full list of live identities (whose unnamed members are
  // found, and replaced, as they are drawn).
  const size_t needMcs = Enough(SIZE_MAX, c.G, c.M) ? static_cast<size_t>(c.G * c.M) : SIZE_MAX;
  std::optional<std::vector<uint64_t>> sampled;
  if (needMcs <= kMaxSample) {
    auto s = SampleMerchants(db, random, needMcs, 4 * needMcs + 256);
    if (!s.ok()) return StoreFailure(s.failure());
    sampled = std::move(*s);
  }
  if (sampled) {
    g_merchantIds = std::move(*sampled);
  } else if (auto st = ReadLiveMerchantIds(db, g_merchantIds); !st.ok()) {
    return StoreFailure(st.failure());
  }
  Pool mcs(g_merchantIds, kFewMerchants);
  if (!Enough(mcs.size(), c.G, c.M)) return base::Err(kFewMerchants);

  his.InspactTime = store::DateTime::Now();
  his.GroupCount = c.G;
  his.GpInspactorCount = c.K;
  his.GpMerchantCount = c.M;
  his.Status = 0;
  logging::Infof("Start Extract,GroupCount={},GpInspactorCount={},GpMerchantCount={}", c.G, c.K, c.M);

  auto picks = PickAll(c, leaders, workers, mcs, random);
  if (!picks.ok()) return picks.failure();
  std::vector<uint64_t> personIds = picks->leaders;
  personIds.insert(personIds.end(), picks->inspactors.begin(), picks->inspactors.end());
  auto people = LoadInspactors(db, personIds);
  if (!people.ok()) return StoreFailure(people.failure());
  auto entities = LoadUsableMerchants(db, mcs, random, picks->merchants);
  if (!entities.ok()) return entities.failure();

  if (auto st = store::InsertInTx(db, his); !st.ok()) return StoreFailure(st.failure());
  logging::Info("Init Data ...");
  logging::Infof("Before extract len(Groups)={}", c.G);
  auto writer = GroupWriter::Prepare(db);
  if (!writer.ok()) return StoreFailure(writer.failure());

  std::vector<store::InspactGroup> groups;
  groups.reserve(c.G);
  for (int64_t i = 0; i < c.G; ++i) {
    store::InspactGroup g;
    logging::Infof("第{}组", i + 1);
    auto leader = Drawn(*people, picks->leaders[i]);
    if (!leader.ok()) return leader.failure();
    g.Leader = std::move(*leader);
    logging::Info("组长 ：" + g.Leader.ToString());
    logging::Info("执法人员 :");
    g.Inspactors.emplace().reserve(c.K);
    for (int64_t w = 0; w < c.K; ++w) {
      auto ins = Drawn(*people, picks->inspactors[i * c.K + w]);
      if (!ins.ok()) return ins.failure();
      g.Inspactors->push_back(std::move(*ins));
      logging::Infof("  {}  {}", w + 1, g.Inspactors->back().ToString());
    }
    logging::Info("被检单位 :");
    g.Merchants.emplace().reserve(c.M);
    for (int64_t m = 0; m < c.M; ++m) {
      auto mc = Drawn(*entities, picks->merchants[i * c.M + m]);
      if (!mc.ok()) return mc.failure();
      g.Merchants->push_back(std::move(*mc));
      logging::Infof("  {}  {}", m + 1, g.Merchants->back().ToString());
    }
    g.His = his;
    if (auto st = (*writer)->Save(g); !st.ok()) return StoreFailure(st.failure());
    his.UpdatedAt = g.His.UpdatedAt;
    groups.push_back(std::move(g));
    logging::Infof("len(Groups)={}", c.G);
  }
  his.Groups = std::move(groups);
  logging::Info("Extract Finish!");
  logging::Info("Gen doc");

  // A draw is only stored with the document it wrote: on failure the names
  // may be a file of another draw, and that one must stay.
  if (auto st = genDoc(his); !st.ok()) {
    logging::Error("生成抽检结果出错：" + st.error());
    his.DocName.clear();
    return base::Err(std::string(kDocFailed) + "（" + st.error() + "）");
  }
  docFile = his.DocPath + his.DocName;

  try {
    const store::DateTime now = store::DateTime::Now();
    SQLite::Statement up(db, "UPDATE inspact_his SET doc_name = ?, doc_path = ?, status = 1, updated_at = ? "
                             "WHERE deleted_at IS NULL AND id = ?");
    up.bind(1, his.DocName);
    up.bind(2, his.DocPath);
    up.bind(3, now.ToDbText());
    up.bind(4, static_cast<int64_t>(his.ID));
    if (up.exec() != 1) return StoreFailure("the draw's record could not be updated");
    his.Status = 1;
    his.UpdatedAt = now;
  } catch (const std::exception& e) {
    return StoreFailure(e.what());
  }
  logging::Info("Save Result");
  return base::Status::Ok();
}

void RemoveDocument(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) logging::Error("cannot remove the document of a failed draw " + path + ": " + ec.message());
}

}  // namespace

Counts ReadCounts(const std::map<std::string, std::string>& cfg) {
  auto get = [&](const char* name) -> int64_t {
    auto it = cfg.find(name);
    if (it == cfg.end()) return 0;
    return base::ParseInt64(it->second).value_or(0);
  };
  return Counts{get(store::kGroupCount), get(store::kInspactorCount), get(store::kMerchantCount)};
}

base::Result<store::InspactHis> DoAssign(const AssignOptions& options) {
  std::lock_guard<std::mutex> lock(g_drawMu);

  auto cfg = store::GetCfg();
  if (!cfg.ok()) return StoreFailure(cfg.failure());
  const Counts c = ReadCounts(*cfg);
  if (c.G < 0) return base::Err("分组数量不能为负数，无法抽取");
  if (c.K < 0) return base::Err("每组执法人员数不能为负数，无法抽取");
  if (c.M < 0) return base::Err("每组被抽检单位数不能为负数，无法抽取");

  std::unique_ptr<RandomSource> own;
  RandomSource* random = options.random;
  if (random == nullptr) {
    auto src = NewSystemSource();
    if (!src.ok()) return src.failure();
    own = std::move(*src);
    random = own.get();
  }
  const DocWriter& genDoc = options.genDoc ? options.genDoc : DocWriter(DefaultGenDoc);

  auto db = store::OpenDb();
  if (!db.ok()) return StoreFailure(db.failure());
  store::InspactHis his;
  std::string docFile;
  try {
    // Room for every page a large draw changes, so that none is written to
    // the file before the commit.
    (*db)->exec("PRAGMA cache_size = -8192");
    store::WriteGate gate;
    SQLite::Transaction tx(**db, SQLite::TransactionBehavior::IMMEDIATE);
    if (auto st = RunDraw(**db, c, *random, genDoc, his, docFile); !st.ok()) {
      RemoveDocument(docFile);
      return st.failure();  // the transaction rolls back as it goes out of scope
    }
    tx.commit();
  } catch (const std::exception& e) {
    RemoveDocument(docFile);
    return StoreFailure(e.what());
  }
  return his;
}

}  // namespace draw
