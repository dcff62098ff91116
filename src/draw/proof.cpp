/*
 * Writes draws and recusals as hash-chained JSON records and later proves stored groups against
 * them. CheckEvidence verifies the chain, gathers the draw's own records, loads its pools, forms
 * the groups again from the recorded seed, applies the recusals and compares the outcome with what
 * is stored. One Replay carries the random stream, the pools, the pick counts and the groups
 * through these steps; each step relies on what the earlier ones established, so their order is
 * fixed. Recheck runs this on evidence read from the store, and ProofFile exports such evidence as
 * JSON.
 */
#include "draw/proof.h"

#include <zlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "platform/crypto.h"
#include "store/risk_class.h"

namespace draw {
namespace {

using Json = nlohmann::json;  // keys sorted: the bodies are written one way only

// Compact output with UTF-8 left unescaped; invalid UTF-8 becomes the replacement character
// instead of an exception. Record hashes are taken over exactly these bytes, so another indent or
// escaping would give the same facts another hash.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The recusal kinds as their records name them.
constexpr std::pair<const char*, store::MemberKind> kRecusalKinds[] = {
    {"leader", store::MemberKind::kLeader},
    {"inspector", store::MemberKind::kInspector},
    {"merchant", store::MemberKind::kMerchant},
};

const char* KindName(store::MemberKind k) {
  for (const auto& [text, kind] : kRecusalKinds) {
    if (kind == k) return text;
  }
  return "";
}

std::string DateText(const base::DateTime& t) {
  const auto p = t.Local();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

// Decompresses in steps of 64 KiB until zlib stops returning Z_OK.
base::Result<std::string> Inflate(const std::string& in) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return base::Err("zlib");
  std::string out;
  char buf[65536];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  // Only Z_STREAM_END means that the stream was complete and its checksum matched; input cut short
  // ends with another code and is refused.
  if (rc != Z_STREAM_END) return base::Err("not zlib data");
  return out;
}

// The title is used in messages only. The plain "merchants" pool of a draw by counts gets the
// general title at the end, as does a kind that matches no class.
std::string PoolTitle(const std::string& kind) {
  if (kind == "leaders") return "组长池";
  if (kind == "workers") return "执法人员池";
  for (size_t c = 0; c < store::kRiskClasses.size(); ++c) {
    if (kind == ClassPoolKind(c)) {
      return c == store::kUnclassed ? std::string("未分类市场主体池")
                                    : std::string(store::kRiskClasses[c]) + "类市场主体池";
    }
  }
  return "市场主体池";
}

// Sorts its own copy, so two lists with the same members in another order give the same text: {7,
// 3} and {3, 7} both become "[3,7]". CompareStored relies on this.
std::string IdList(std::vector<uint64_t> ids) {
  std::sort(ids.begin(), ids.end());
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

Json GroupsJson(const std::vector<GroupPicks>& groups) {
  Json arr = Json::array();
  for (const auto& g : groups)
    arr.push_back({{"leader", g.leader}, {"inspactors", g.inspectors}, {"merchants", g.merchants}});
  return arr;
}

Verdict Differs(std::string why) { return Verdict{false, std::move(why)}; }

// Members of a parsed body, read without exceptions: `ok` turns false at the
// first member that is missing or of another type.
const Json& Member(const Json& j, const char* key, bool& ok) {
  static const Json kNull;
  // The null returned on failure is not an object, so a lookup inside a missing member fails too.
  // Since ok is never set back to true here, a caller can read several nested members and test it
  // once at the end.
  if (!j.is_object()) return ok = false, kNull;
  auto it = j.find(key);
  if (it == j.end()) return ok = false, kNull;
  return *it;
}
uint64_t U64(const Json& j, const char* key, bool& ok) {
  const Json& v = Member(j, key, ok);
  // The parser stores a whole number without a minus sign as unsigned, so -1 and 1.0 are both
  // refused here.
  if (!v.is_number_unsigned()) return ok = false, 0;
  return v.get<uint64_t>();
}
int64_t I64(const Json& j, const char* key, bool& ok) {
  const Json& v = Member(j, key, ok);
  // True for signed and unsigned storage alike, so a plain 5 passes as well as -5.
  if (!v.is_number_integer()) return ok = false, 0;
  return v.get<int64_t>();
}
std::string Str(const Json& j, const char* key, bool& ok) {
  const Json& v = Member(j, key, ok);
  if (!v.is_string()) return ok = false, std::string();
  return v.get<std::string>();
}
std::vector<uint64_t> U64s(const Json& j, const char* key, bool& ok) {
  std::vector<uint64_t> out;
  const Json& v = Member(j, key, ok);
  if (!v.is_array()) return ok = false, out;
  for (const auto& e : v) {
    if (!e.is_number_unsigned()) return ok = false, out;
    out.push_back(e.get<uint64_t>());
  }
  return out;
}

// Reads the array that GroupsJson writes and must use the same keys, odd spelling included. On
// failure, out may already hold some groups.
bool ReadGroups(const Json& j, std::vector<GroupPicks>& out) {
  if (!j.is_array()) return false;
  bool ok = true;
  for (const auto& g : j) {
    GroupPicks p;
    p.leader = U64(g, "leader", ok);
    p.inspectors = U64s(g, "inspactors", ok);
    p.merchants = U64s(g, "merchants", ok);
    out.push_back(std::move(p));
  }
  return ok;
}

}  // namespace

// These names are the keys of the stored pools and also stand inside the hashed records. Changing
// one would keep a recheck from finding the pools of earlier draws.
std::string ClassPoolKind(size_t cls) {
  return cls == store::kUnclassed ? std::string("merchants_none")
                                  : "merchants_" + std::string(store::kRiskClasses[cls]);
}

// Stores the step from each id to the next as a varint, seven bits per byte with the low bits
// first and the high bit set while more follow. {5, 300} gives the steps 5 and 295, written as the
// bytes 05 A7 02. The ids must strictly ascend, because UnpackPool refuses a zero step after the
// first id.
std::string VarintIds(const std::vector<uint64_t>& ids) {
  std::string out;
  out.reserve(ids.size() + 16);
  uint64_t prev = 0;
  for (uint64_t id : ids) {
    uint64_t d = id - prev;
    prev = id;
    while (d >= 0x80) {
      out += static_cast<char>((d & 0x7f) | 0x80);
      d >>= 7;
    }
    out += static_cast<char>(d);
  }
  return out;
}

std::string HexDigest(const std::string& bytes) {
  const auto d = platform::Sha256Digest(bytes);
  return base::HexLower(d.data(), d.size());
}

store::PoolBlob PackPool(const std::string& kind, const std::vector<uint64_t>& ids) {
  const std::string raw = VarintIds(ids);
  store::PoolBlob b;
  b.kind = kind;
  b.count = static_cast<int64_t>(ids.size());
  // The fingerprint covers the varint bytes and not the compressed ones, so it does not depend on
  // the zlib version or compression level.
  b.sha256 = HexDigest(raw);
  // compressBound gives the largest size the output can need; compress2 then puts the real length
  // into size, and the second resize trims the buffer to it.
  uLongf size = compressBound(raw.size());
  b.packed.resize(size);
  compress2(reinterpret_cast<Bytef*>(b.packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), Z_BEST_SPEED);
  b.packed.resize(size);
  return b;
}

base::Result<std::vector<uint64_t>> UnpackPool(const store::PoolBlob& blob) {
  const std::string title = PoolTitle(blob.kind);
  auto raw = Inflate(blob.packed);
  if (!raw.ok()) return base::Err(title + "的数据已损坏");
  // The bytes are matched against the fingerprint before they are decoded, so altered contents are
  // reported as altered and not as a decoding error.
  if (HexDigest(*raw) != blob.sha256) return base::Err(title + "与其指纹不符（名单被改动）");
  std::vector<uint64_t> ids;
  // A negative count would turn into a huge unsigned size, so it is raised to 0 for the
  // reservation; the comparison at the end still refuses it.
  ids.reserve(static_cast<size_t>(std::max<int64_t>(blob.count, 0)));
  uint64_t value = 0, delta = 0;
  int shift = 0;
  for (unsigned char c : *raw) {
    // A 64-bit value takes at most ten varint bytes, the last at shift 63. An eleventh would come
    // at shift 70, beyond the width of the type.
    if (shift > 63) return base::Err(title + "的数据已损坏");
    delta |= static_cast<uint64_t>(c & 0x7f) << shift;
    shift += 7;
    if (c & 0x80) continue;
    // A zero step after the first id would repeat that id, and a pool holds each member once. The
    // first step is the first id itself and is exempt.
    if (!ids.empty() && delta == 0) return base::Err(title + "的数据已损坏");
    value += delta;
    ids.push_back(value);
    delta = 0;
    shift = 0;
  }
  // A shift other than 0 means that the bytes end in the middle of a number.
  if (shift != 0 || static_cast<int64_t>(ids.size()) != blob.count) return base::Err(title + "的数据已损坏");
  return ids;
}

std::string DrawBody(const DrawFacts& f, const std::string& prevHash) {
  Json pools = Json::object();
  // The record holds just the size and fingerprint of a pool, while the packed ids are kept beside
  // it. LoadPools matches the two again.
  for (const auto& p : f.pools) pools[p.kind] = {{"count", p.count}, {"sha256", p.sha256}};
  const bool byRatio = f.construction == kRatioConstruction;
  Json rules = {{"validity", f.rules.validity}, {"restDays", f.rules.restDays}, {"date", DateText(f.time)}};
  // A draw by counts names the yearly limit only when one is set, so that its
  // record is the one of the releases before the limit.
  if (byRatio || f.rules.yearLimit > 0) rules["yearLimit"] = f.rules.yearLimit;
  Json counts = {{"G", f.counts.G}, {"K", f.counts.K}};
  // By ratio there is no fixed number of entities per group, so M is left out and ReadStatedDraw
  // takes it as 0.
  if (!byRatio) counts["M"] = f.counts.M;
  // The key spellings, "catagories" and "inspactors" among them, are part of the hashed text and
  // of what the readers look up, so they have to stay as they are.
  Json j = {
      {"construction", f.construction},
      {"type", "draw"},
      {"hisId", f.hisId},
      {"time", f.time.ToRfc3339()},
      {"seed", SeedHex(f.seed)},
      {"counts", counts},
      {"rules", rules},
      {"scope", {{"areas", f.scope.areas}, {"depts", f.scope.depts}, {"catagories", f.scope.categories}}},
      {"pools", pools},
      {"groups", GroupsJson(f.groups)},
      {"prev", prevHash},
  };
  // These members appear only in a draw by ratio. The ratio is written as text, 25 tenths as
  // "2.5", which ParseRatio turns back into the same 25.
  if (byRatio) {
    Json classes = Json::array();
    for (size_t c = 0; c < store::kRiskClasses.size(); ++c) {
      classes.push_back({{"class", std::string(store::kRiskClasses[c])},
                         {"pool", f.classPools[c]},
                         {"ratio", RatioText(f.ratios[c])},
                         {"draw", f.classDraws[c]}});
    }
    j["mode"] = "ratio";
    j["classes"] = std::move(classes);
  }
  return Dump(j);
}

std::string RecusalBody(const RecusalFacts& f, const std::string& prevHash) {
  Json j = {
      {"construction", f.construction}, {"type", "recusal"},  {"hisId", f.hisId},
      {"time", f.time.ToRfc3339()},     {"group", f.group},   {"kind", KindName(f.kind)},
      {"memberId", f.memberId},         {"reason", f.reason}, {"skipped", f.skipped},
      {"replacement", f.replacement},   {"prev", prevHash},
  };
  // The pool is named only when the facts give one; ReplayRecusals accepts a record without it and
  // compares the name when it is there.
  if (!f.pool.empty()) j["pool"] = f.pool;
  return Dump(j);
}

namespace {

// Walks the chain from the record before ev.fromSeq to the newest: every
// body matches its hash, names the one before it, the numbers run without a
// gap, every draw in it is still in the history, and the newest is the one
// the chain head names. Then `expect`, when given, must be one of them.
Verdict CheckChain(const store::DrawEvidence& ev, const std::string& expect) {
  // With fromSeq 1 there is no earlier record, so the first one must be number 1 with an empty
  // prev. With fromSeq 5, record 4 supplies the values that record 5 has to match.
  std::string prev;
  int64_t lastSeq = 0;
  // With no expected hash there is nothing to look for, so the last test passes from the start.
  bool kept = expect.empty();
  for (const auto& r : ev.chain) {
    const std::string at = "第" + std::to_string(r.seq) + "条抽取凭证";
    if (HexDigest(r.body) != r.hash) return Differs(at + "的内容与其指纹不符（记录被改动）");
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so fails the next test.
    Json parsed = Json::parse(r.body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("prev") || !parsed["prev"].is_string()) {
      return Differs(at + "无法读取");
    }
    // The record before the first one checked is taken as it is: its own
    // link is checked with the draw it belongs to.
    if (r.seq >= ev.fromSeq) {
      const std::string broken = "抽取凭证链在" + at + "处断开（之前的记录被删除或改动）";
      if (r.seq != lastSeq + 1) {
        return Differs("抽取凭证的序号在第" + std::to_string(r.seq) + "条之前中断，" + broken);
      }
      if (parsed["prev"] != prev) return Differs(broken);
      // The record belongs where it is kept: a body that names another draw
      // or another type than its row was moved (a recusal taken from its
      // draw, say).
      const Json& bodyHis = parsed["hisId"];
      const Json& bodyType = parsed["type"];
      if (!bodyHis.is_number_unsigned() || !bodyType.is_string()) return Differs(at + "无法读取");
      if (bodyHis.get<uint64_t>() != r.hisId || bodyType.get<std::string>() != r.kind) {
        return Differs(at + "的内容属于抽取记录（ID " + std::to_string(bodyHis.get<uint64_t>()) +
                       "），保存时却归在 ID " + std::to_string(r.hisId) + " 下（记录被移动）");
      }
    }
    // This also covers draws other than the one being checked: a deleted draw in this stretch of
    // the chain makes the whole check fail.
    if (r.kind == "draw" && !r.hisLive) {
      return Differs(at + "所属的抽取记录（ID " + std::to_string(r.hisId) + "）已被删除");
    }
    prev = r.hash;
    lastSeq = r.seq;
    kept = kept || r.hash == expect;
  }
  if (!ev.headKept) return Differs("抽取凭证的链头已被删除，最新的记录无从核对");
  // The links alone cannot show that the newest record is gone. If record 7 of 7 is removed,
  // records 1 to 6 still fit together, but the head names 7.
  if (ev.head.seq != lastSeq) {
    return Differs("最新的抽取凭证是第" + std::to_string(lastSeq) + "条，链头记下的是第" +
                   std::to_string(ev.head.seq) + "条（最新的记录被删除或改动）");
  }
  if (ev.head.hash != prev) {
    return Differs("第" + std::to_string(lastSeq) + "条抽取凭证与链头记下的指纹不符（最新的记录被改动）");
  }
  if (!kept) {
    return Differs("保存的指纹 " + expect.substr(0, 16) +
                   "… 不在抽取凭证链中（该记录或其后的记录被删除或改动）");
  }
  return Verdict{true, ""};
}

std::optional<store::MemberKind> KindOfName(const std::string& name) {
  for (const auto& [text, kind] : kRecusalKinds) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

// The draw's own records out of the checked stretch of the chain (CheckChain
// has found each where its body says it belongs): its draw record and its
// recusals in order.
struct OwnRecords {
  Json draw;  // empty when the draw has no record
  std::vector<Json> recusals;
};

Verdict CollectOwnRecords(const store::DrawEvidence& ev, uint64_t hisId, OwnRecords& out) {
  bool found = false;
  for (const auto& r : ev.chain) {
    // The record just before fromSeq is in the evidence only to anchor the first link, so it is
    // passed over even when it belongs to this draw.
    if (r.seq < ev.fromSeq || r.hisId != hisId) continue;
    Json parsed = Json::parse(r.body, nullptr, false);
    if (r.kind == "draw" && !found) {
      found = true;
      out.draw = std::move(parsed);
    } else if (r.kind == "recusal") {
      // Chain order is kept, because each recusal continues the random stream where the one before
      // it stopped.
      out.recusals.push_back(std::move(parsed));
    }
  }
  if (!found) return Differs(store::kNoProof);
  return Verdict{true, ""};
}

// What a draw's record states of its counts and, by ratio, its classes.
struct StatedDraw {
  bool byRatio = false;
  Counts counts;
  ClassCounts classPools{}, classDraws{};
  std::vector<std::string> poolKinds;  // the pools the record names, in order
  std::vector<GroupPicks> groups;
};

Verdict ReadStatedDraw(const Json& body, StatedDraw& out) {
  bool ok = true;
  const int64_t construction = I64(body, "construction", ok);
  if (construction != kConstruction && construction != kRatioConstruction)
    return Differs("抽取凭证的构造版本无法识别");
  out.byRatio = construction == kRatioConstruction;
  const Json& counts = Member(body, "counts", ok);
  out.counts = Counts{I64(counts, "G", ok), I64(counts, "K", ok), out.byRatio ? 0 : I64(counts, "M", ok)};
  // A draw has at least one group; no count is below zero.
  if (!ok || out.counts.G < 1 || out.counts.K < 0 || out.counts.M < 0) return Differs("抽取凭证无法读取");
  if (!ReadGroups(Member(body, "groups", ok), out.groups) || !ok) return Differs("抽取凭证无法读取");
  // These two always come first, so the pool of class i stands at index i + 2, which LoadPools
  // relies on.
  out.poolKinds = {"leaders", "workers"};
  if (!out.byRatio) {
    out.poolKinds.push_back("merchants");
    return Verdict{true, ""};
  }
  const Json& classes = Member(body, "classes", ok);
  if (!ok || !classes.is_array() || classes.size() != store::kRiskClasses.size())
    return Differs("抽取凭证无法读取");
  for (size_t i = 0; i < store::kRiskClasses.size(); ++i) {
    const std::string cls = Str(classes[i], "class", ok);
    out.classPools[i] = I64(classes[i], "pool", ok);
    out.classDraws[i] = I64(classes[i], "draw", ok);
    const auto tenths = ParseRatio(Str(classes[i], "ratio", ok));
    // The classes must come in the order of kRiskClasses, since from here on they are addressed by
    // index only.
    if (!ok || !tenths || cls != store::kRiskClasses[i]) return Differs("抽取凭证无法读取");
    // The number drawn has to follow from the pool size and the ratio: a pool of 200 at "2.5" must
    // state 5, as (200 * 25 + 999) / 1000 is 5.
    if (ClassDraw(out.classPools[i], *tenths) != out.classDraws[i]) {
      return Differs(PoolTitle(ClassPoolKind(i)) + "的抽取数与记下的比例不符");
    }
    out.poolKinds.push_back(ClassPoolKind(i));
  }
  return Verdict{true, ""};
}

// The pools as stored beside the record, each matched against the count and
// fingerprint the record states; unpacked into rp.pools, live in `live`.
Verdict LoadPools(const store::DrawEvidence& ev, const Json& body, const StatedDraw& stated, Replay& rp,
                  std::map<std::string, Pool>& live) {
  bool ok = true;
  const Json& statedPools = Member(body, "pools", ok);
  for (size_t i = 0; i < stated.poolKinds.size(); ++i) {
    const std::string& kind = stated.poolKinds[i];
    auto blob = std::find_if(ev.pools.begin(), ev.pools.end(), [&](const auto& p) { return p.kind == kind; });
    if (blob == ev.pools.end()) return Differs(PoolTitle(kind) + "已被删除");
    const Json& pool = Member(statedPools, kind.c_str(), ok);
    // This ties the stored blob to the record, and UnpackPool ties the ids to the blob's
    // fingerprint. Together they bind the ids to the hash chain.
    if (Str(pool, "sha256", ok) != blob->sha256 || I64(pool, "count", ok) != blob->count || !ok) {
      return Differs(PoolTitle(kind) + "与抽取凭证记下的指纹不符");
    }
    // The size of a class pool is stated twice in the record, under "pools" and under "classes";
    // both must agree with the blob.
    if (stated.byRatio && i >= 2 && blob->count != stated.classPools[i - 2]) {
      return Differs(PoolTitle(kind) + "的人数与抽取凭证记下的不符");
    }
    auto ids = UnpackPool(*blob);
    if (!ids.ok()) return Differs(ids.error());
    // Pool keeps a reference and reorders the vector it is given, so it is bound to the one inside
    // rp.pools. ReplacementPool later finds the picks at the front of that vector.
    std::vector<uint64_t>& held = rp.pools[kind] = std::move(*ids);
    live.emplace(kind, Pool(held));
  }
  return Verdict{true, ""};
}

// Forms the groups again from the seed and the pools, as the draw did, and
// compares them with the groups its record states.
Verdict ReplayGroups(const StatedDraw& stated, Replay& rp, std::map<std::string, Pool>& live) {
  const Counts& c = stated.counts;
  Pool& leaders = live.at("leaders");
  Pool& workers = live.at("workers");
  // Pick requires a member to be left, so the stated counts are tested against the pools before a
  // group is formed.
  if (!Enough(leaders.size(), c.G, 1) || !Enough(workers.size(), c.G, c.K)) {
    return Differs("抽取凭证的名单不足以组成记下的分组");
  }
  if (stated.byRatio) {
    std::array<Pool*, 5> classes{};
    for (size_t i = 0; i < classes.size(); ++i) {
      classes[i] = &live.at(ClassPoolKind(i));
      if (stated.classDraws[i] < 0 || static_cast<uint64_t>(stated.classDraws[i]) > classes[i]->size())
        return Differs("抽取凭证的名单不足以组成记下的分组");
    }
    rp.groups = ConstructByRatio(c.G, c.K, stated.classDraws, rp.stream, leaders, workers, classes);
  } else {
    Pool& merchants = live.at("merchants");
    if (!Enough(merchants.size(), c.G, c.M)) return Differs("抽取凭证的名单不足以组成记下的分组");
    rp.groups = Construct(c, rp.stream, leaders, workers, merchants);
  }
  if (stated.groups.size() != rp.groups.size()) return Differs("按种子重算的分组数与抽取凭证不一致");
  for (size_t i = 0; i < stated.groups.size(); ++i) {
    // This comparison also covers the order of the members, since both sides list them in the
    // order they were picked. CompareStored ignores that order.
    if (!(stated.groups[i] == rp.groups[i]))
      return Differs("按种子重算的第" + std::to_string(i + 1) + "组与抽取凭证不一致");
  }
  return Verdict{true, ""};
}

// Copies the pick counts into the Replay. It has to run again after further picks, because
// ReplacementPool searches just the part of a pool counted as taken.
void NoteTaken(Replay& rp, const std::map<std::string, Pool>& live) {
  for (const auto& [kind, pool] : live) rp.taken[kind] = pool.taken();
}

// Replays the recusals in order from the same stream and pools: each
// replacement (and each pick skipped before it) must be the next pick of
// the pool its member came from, and the member must be in its group.
Verdict ReplayRecusals(const std::vector<Json>& recusals, Replay& rp, std::map<std::string, Pool>& live) {
  for (const Json& r : recusals) {
    bool ok = true;
    RecusalFacts f;
    f.group = static_cast<size_t>(U64(r, "group", ok));
    const auto kind = KindOfName(Str(r, "kind", ok));
    f.memberId = U64(r, "memberId", ok);
    f.skipped = U64s(r, "skipped", ok);
    f.replacement = U64(r, "replacement", ok);
    f.reason = Str(r, "reason", ok);
    if (!ok || !kind) return Differs("回避记录无法读取");
    f.kind = *kind;
    if (f.group >= rp.groups.size()) return Differs("回避记录指向不存在的分组");
    // By ratio, an empty name means that no class pool has handed out this member. In the other
    // cases the name follows from the kind alone, and membership of the group is tested further
    // down.
    const std::string from = ReplacementPool(rp, f.kind, f.memberId);
    if (from.empty()) return Differs("回避记录中的人员不在该组中");
    if (r.contains("pool") && r["pool"] != from) return Differs("回避的替补与按种子重算的不一致");
    Pool& pool = live.at(from);
    std::vector<uint64_t> picked;
    // One pick for each skipped member and one more for the replacement: two skipped ids mean
    // three picks, the last of which must be the replacement.
    for (size_t n = 0; n <= f.skipped.size(); ++n) {
      if (pool.left() == 0) return Differs("回避的替补无法按种子重算（名单已用尽）");
      picked.push_back(pool.Pick(rp.stream));
    }
    // The replacement now counts as taken, so a later recusal of that same member can be traced to
    // its pool.
    NoteTaken(rp, live);
    std::vector<uint64_t> want = f.skipped;
    want.push_back(f.replacement);
    if (picked != want) return Differs("回避的替补与按种子重算的不一致");
    // The replacement takes the member's place in the replayed group, so later recusals and the
    // final comparison see the group as it then stood.
    GroupPicks& g = rp.groups[f.group];
    bool replaced = false;
    if (f.kind == store::MemberKind::kLeader) {
      replaced = g.leader == f.memberId;
      if (replaced) g.leader = f.replacement;
    } else {
      auto& list = f.kind == store::MemberKind::kMerchant ? g.merchants : g.inspectors;
      auto it = std::find(list.begin(), list.end(), f.memberId);
      replaced = it != list.end();
      if (replaced) *it = f.replacement;
    }
    if (!replaced) return Differs("回避记录中的人员不在该组中");
  }
  return Verdict{true, ""};
}

// The groups as stored against the replayed ones, member by member.
Verdict CompareStored(const store::DrawEvidence& ev, const Replay& rp) {
  if (ev.groups.size() != rp.groups.size()) {
    return Differs("保存的分组数 " + std::to_string(ev.groups.size()) + " 与抽取凭证的 " +
                   std::to_string(rp.groups.size()) + " 不一致");
  }
  // Groups are matched by position, so the stored ones must come in the order in which they were
  // drawn.
  for (size_t i = 0; i < rp.groups.size(); ++i) {
    const std::string n = "第" + std::to_string(i + 1) + "组";
    const auto& want = rp.groups[i];
    const auto& got = ev.groups[i];
    if (want.leader != got.leaderId) {
      return Differs(n + "组长不一致：凭证 " + std::to_string(want.leader) + "，保存的 " +
                     std::to_string(got.leaderId));
    }
    if (IdList(want.inspectors) != IdList(got.inspectors)) {
      return Differs(n + "执法人员不一致：凭证 " + IdList(want.inspectors) + "，保存的 " +
                     IdList(got.inspectors));
    }
    if (IdList(want.merchants) != IdList(got.merchants)) {
      return Differs(n + "被抽检单位不一致：凭证 " + IdList(want.merchants) + "，保存的 " +
                     IdList(got.merchants));
    }
  }
  return Verdict{true, ""};
}

}  // namespace

Verdict CheckEvidence(const store::DrawEvidence& ev, uint64_t hisId, Replay* replayOut,
                      const std::string& expect) {
  if (Verdict chain = CheckChain(ev, expect); !chain.consistent) return chain;
  OwnRecords own;
  if (Verdict v = CollectOwnRecords(ev, hisId, own); !v.consistent) return v;
  bool ok = true;
  const auto seed = ParseSeed(Str(own.draw, "seed", ok));
  if (!seed) return Differs("抽取凭证的种子无法读取");
  StatedDraw stated;
  if (Verdict v = ReadStatedDraw(own.draw, stated); !v.consistent) return v;

  Replay rp(*seed);
  rp.construction = stated.byRatio ? kRatioConstruction : kConstruction;
  std::map<std::string, Pool> live;
  if (Verdict v = LoadPools(ev, own.draw, stated, rp, live); !v.consistent) return v;
  if (Verdict v = ReplayGroups(stated, rp, live); !v.consistent) return v;
  // The counts must be in rp before the first recusal, which may ask ReplacementPool for the class
  // of a drawn entity.
  NoteTaken(rp, live);
  if (Verdict v = ReplayRecusals(own.recusals, rp, live); !v.consistent) return v;
  if (Verdict v = CompareStored(ev, rp); !v.consistent) return v;
  // Filled only when everything agrees, and left untouched otherwise. The stream and pick counts
  // then stand after the last recusal, where a further replacement would continue.
  if (replayOut) *replayOut = std::move(rp);
  return Verdict{true, ""};
}

std::string ReplacementPool(const Replay& rp, store::MemberKind kind, uint64_t memberId) {
  if (kind == store::MemberKind::kLeader) return "leaders";
  if (kind == store::MemberKind::kInspector) return "workers";
  if (rp.construction != kRatioConstruction) return "merchants";
  for (size_t c = 0; c < store::kRiskClasses.size(); ++c) {
    const std::string pool = ClassPoolKind(c);
    auto ids = rp.pools.find(pool);
    auto taken = rp.taken.find(pool);
    if (ids == rp.pools.end() || taken == rp.taken.end()) continue;
    // Only the first taken ids have been handed out; the rest are still waiting in the pool. With
    // 3 taken from {8, 2, 5, 9}, member 5 is found and 9 is not.
    const auto end = ids->second.begin() + static_cast<std::ptrdiff_t>(taken->second);
    if (std::find(ids->second.begin(), end, memberId) != end) return pool;
  }
  return "";
}

// Evidence that cannot be read is an error, while evidence that does not agree is a successful
// result whose Verdict is not consistent.
base::Result<Verdict> Recheck(uint64_t hisId, const std::string& expect) {
  auto ev = store::ReadDrawEvidence(hisId, expect);
  if (!ev.ok()) return ev.failure();
  return CheckEvidence(*ev, hisId, nullptr, expect);
}

base::Result<std::string> ProofFile(uint64_t hisId) {
  auto ev = store::ReadDrawEvidence(hisId);
  if (!ev.ok()) return ev.failure();
  Json records = Json::array();
  Json chain = Json::array();  // every record's number and hash, from the one before the draw's first
  for (const auto& r : ev->chain) {
    chain.push_back({{"seq", r.seq}, {"hash", r.hash}});
    // Other draws appear in the file with number and hash only; full bodies are exported just for
    // this draw. A body stays a string, so its hash can be computed from the same bytes.
    if (r.hisId != hisId || r.seq < ev->fromSeq) continue;
    records.push_back({{"seq", r.seq}, {"kind", r.kind}, {"body", r.body}, {"hash", r.hash}});
  }
  Json pools = Json::object();
  for (const auto& p : ev->pools) {
    // Hex, because JSON text cannot carry the raw compressed bytes.
    pools[p.kind] = {
        {"count", p.count}, {"sha256", p.sha256}, {"zlib", base::HexLower(p.packed.data(), p.packed.size())}};
  }
  // Stays at the count construction when the draw's record is absent or does not state a whole
  // number, so the export still succeeds.
  int64_t construction = kConstruction;  // the draw's, as its record says
  for (const auto& r : ev->chain) {
    if (r.hisId != hisId || r.kind != "draw" || r.seq < ev->fromSeq) continue;
    const Json body = Json::parse(r.body, nullptr, false);
    if (body.is_object() && body.contains("construction") && body["construction"].is_number_integer())
      construction = body["construction"].get<int64_t>();
    break;
  }
  Json groups = Json::array();
  for (const auto& g : ev->groups) {
    groups.push_back({{"leader", g.leaderId}, {"inspactors", g.inspectors}, {"merchants", g.merchants}});
  }
  Json file = {{"format", "lotvane-draw-proof"},
               {"construction", construction},
               {"hisId", hisId},
               {"records", records},
               {"chain", chain},
               {"pools", pools},
               {"groups", groups}};
  // The indent of 1 shapes the outer file only; the record bodies inside keep their compact form.
  return file.dump(1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace draw
