/*
 * Checks a recusal request, replays the stored draw, and swaps one member for the next usable
 * pick. CheckEvidence is handed the Replay whose groups locate the member and whose pools, taken
 * counts and stream yield the replacement. The swap and its record share one transaction,
 * committed before the draw is loaded again and its document written, so a failed document leaves
 * the recusal in place.
 */
#include "draw/recuse.h"

#include <algorithm>

#include "docx/result_doc.h"
#include "draw/proof.h"
#include "log/log.h"
#include "store/draw_tx.h"
#include "store/history.h"

namespace draw {
namespace {

base::Error Refuse(const char* text) { return base::Err(text, base::ErrorKind::kInvalidInput); }

struct Place {
  size_t group = 0;
  store::MemberKind kind = store::MemberKind::kInspector;
};

// Where `memberId` sits in the replayed groups; nullopt when not in the draw.
std::optional<Place> Find(const std::vector<GroupPicks>& groups, uint64_t memberId, bool person) {
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    // Inspector and merchant ids come from separate tables and may coincide, so `person` decides
    // which lists are searched.
    if (person && g.leader == memberId) return Place{i, store::MemberKind::kLeader};
    const auto& list = person ? g.inspectors : g.merchants;
    if (std::find(list.begin(), list.end(), memberId) != list.end()) {
      return Place{i, person ? store::MemberKind::kInspector : store::MemberKind::kMerchant};
    }
  }
  return std::nullopt;
}

// True when the pool member is still usable: live, named, not paused.
base::Result<bool> Usable(store::DrawTx& tx, store::MemberKind kind, uint64_t id) {
  if (kind == store::MemberKind::kMerchant) {
    auto m = tx.LoadMerchants({id});
    if (!m.ok()) return m.failure();
    auto it = m->find(id);
    // An id that the load does not return counts as unusable, not as a failure, so the caller
    // moves on to the next pick.
    return it != m->end() && !it->second.Name.empty();
  }
  auto p = tx.LoadInspectors({id});
  if (!p.ok()) return p.failure();
  auto it = p->find(id);
  return it != p->end() && !it->second.Name.empty() && !it->second.Paused;
}

}  // namespace

base::Result<store::LoadedDraw> Recuse(const RecuseRequest& r, const RecusalDocWriter& genDocIn) {
  if (r.reason.find_first_not_of(" \t\r\n") == std::string::npos) return Refuse(kRecuseNoReason);
  if (r.kind != "inspector" && r.kind != "merchant") return Refuse(kRecuseBadKind);
  const bool person = r.kind == "inspector";

  auto tx = store::DrawTx::Begin();
  if (!tx.ok()) return tx.failure();
  auto ev = (*tx)->ReadEvidence(r.hisId);
  if (!ev.ok()) return ev.failure();
  Replay rp(Seed{});
  // Must come before any use of `rp`: a replay that differs from the stored draw would give the
  // wrong pool position and stream.
  const Verdict v = CheckEvidence(*ev, r.hisId, &rp);
  if (!v.consistent)
    return base::Err("该抽取记录复核不一致，不能回避：" + v.difference, base::ErrorKind::kInvalidInput);

  const auto place = Find(rp.groups, r.memberId, person);
  if (!place) return Refuse(kRecuseNotInDraw);

  RecusalFacts f;
  f.hisId = r.hisId;
  f.time = base::DateTime::Now();
  f.group = place->group;
  f.kind = place->kind;
  f.memberId = r.memberId;
  f.reason = r.reason;
  f.construction = rp.construction;
  const std::string from = ReplacementPool(rp, place->kind, r.memberId);
  if (from.empty()) return Refuse(kRecuseNotInDraw);
  if (rp.construction == kRatioConstruction && place->kind == store::MemberKind::kMerchant) f.pool = from;
  std::vector<uint64_t>& ids = rp.pools[from];
  const size_t taken = rp.taken[from];
  Pool pool(ids, taken);
  for (;;) {
    if (pool.left() == 0) return Refuse(kRecuseNoneLeft);
    // Picks go on from where the replay left the stream. If it yields 7, who is paused, and then
    // 12, `skipped` becomes [7] and the replacement is 12.
    const uint64_t id = pool.Pick(rp.stream);
    auto usable = Usable(**tx, place->kind, id);
    if (!usable.ok()) return usable.failure();
    if (*usable) {
      f.replacement = id;
      break;
    }
    f.skipped.push_back(id);
  }

  if (auto st = (*tx)->ReplaceMember(ev->groups[place->group].id, place->kind, r.memberId, f.replacement);
      !st.ok()) {
    return st.failure();
  }
  // The previous record's hash goes into the new body, and the new hash is taken over that body,
  // so each recusal record is tied to the one before it. The body must be complete before it is
  // hashed.
  auto prev = (*tx)->LastRecordHash();
  if (!prev.ok()) return prev.failure();
  store::NewDrawRecord record;
  record.hisId = r.hisId;
  record.kind = "recusal";
  record.body = RecusalBody(f, *prev);
  record.hash = HexDigest(record.body);
  auto seq = (*tx)->SaveRecord(record);
  if (!seq.ok()) return seq.failure();
  if (auto st = (*tx)->Commit(); !st.ok()) return st.failure();
  (*tx).reset();
  logging::Infof("recusal: draw {} member {} ({}) replaced by {}: {}", r.hisId, r.memberId, r.kind,
                 f.replacement, r.reason);

  // The new document; the old file stays where it is.
  auto draw = store::LoadDraw(r.hisId);
  if (!draw.ok()) return draw.failure();
  store::DrawRecord& his = draw->his;
  his.ProofHash = record.hash;
  his.ProofSeq = *seq;
  // The conditional makes a temporary, either a copy of `genDocIn` or the default writer, and the
  // const reference keeps it alive until the function returns.
  const RecusalDocWriter& genDoc = genDocIn ? genDocIn : RecusalDocWriter(docx::GenAssignDoc);
  if (auto st = genDoc(his, draw->recusals); !st.ok()) {
    // Recorded, but without its document: the caller logs it and says so.
    return base::Err("回避已记录，但生成抽检结果出错（" + st.error() + "）", base::ErrorKind::kIo);
  }
  // The writer gets `his` by non-const reference; its path and name are stored once it has
  // succeeded, so a failed writer leaves the stored ones unchanged.
  if (auto st = store::SetHisDocument(r.hisId, his.DocPath, his.DocName); !st.ok()) return st.failure();
  return draw;
}

}  // namespace draw
