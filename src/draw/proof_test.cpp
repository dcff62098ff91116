/*
 * Checks the draw proof from the bytes up. The first tests run the stream, the pool packing and
 * the record bodies on a fixed seed and compare them with literal vectors. The fixture's tests
 * then make draws and recusals through the routes, change the stored rows with SQL and read back
 * the verdict. One fixture test exports the proof file, damages copies of it and has the Python
 * tool judge them. Order matters throughout: the stream and the pools carry state from one pick to
 * the next, and each record holds the hash of the one before it.
 */
#include "draw/proof.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <numeric>
#include <set>

#include "draw/draw.h"
#include "docx/package_reader_test_util.h"
#include "draw/test_registers.h"
#include "platform/process.h"
#include "store/schema.h"
#include "testing/route_fixture.h"
#include "testing/u8path.h"

namespace {

using draw_testing::AddInspectors;
using draw_testing::AddMerchants;
using draw_testing::Exec;
using draw_testing::Scalar;
using draw_testing::SetCounts;
using Json = nlohmann::ordered_json;

// The seed is the bytes 0, 1, 2 and so on, which the record bodies below show as the 64 hex digits
// "000102...1e1f". The stream's output depends on it, so a change here invalidates the expected
// stream values and picks in these tests.
draw::Seed CountingSeed() {
  draw::Seed s{};
  std::iota(s.begin(), s.end(), 0);
  return s;
}

// The loop variable is unsigned on purpose: with a signed char a byte from 0x80 up would shift to
// a negative index into the digit table. The worked example has such a byte, 0x8d, which gives
// digits 8 and 13, so "8d".
std::string HexBytes(const std::string& s) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

// docs/draw-proof.md, section 9, number for number.
TEST(DrawProof, WorkedExample) {
  // A separate stream is used for the raw values, because reading them moves the stream on. The
  // construction below needs its own stream that starts at the first value again.
  draw::DrawStream raw(CountingSeed());
  EXPECT_EQ(raw.Next64(), 0x9f0cd9b94097fe49u);
  EXPECT_EQ(raw.Next64(), 0x29918d2b8942b344u);
  EXPECT_EQ(raw.Next64(), 0x39574261a35dc501u);
  EXPECT_EQ(raw.Next64(), 0x63f06c67d4e48899u);

  std::vector<uint64_t> leaders{2, 7, 11}, workers{3, 4, 5, 9, 10}, merchants{100, 101, 105, 230, 231, 500};
  const std::string packed = draw::VarintIds(merchants);
  // The ids become the deltas 100, 1, 4, 125, 1 and 269. The first five fit in seven bits and take
  // one byte each: 64 01 04 7d 01. 269 is 2 * 128 + 13, so its low seven bits come first with the
  // continuation bit set, 0x8d, followed by 02.
  EXPECT_EQ(HexBytes(packed), "6401047d018d02");
  EXPECT_EQ(draw::HexDigest(packed), "2a5ed6c7e74b69b262d45fc482c1901c3dd16ff6c76611c8e468fdc68f4e45bd");

  draw::DrawStream stream(CountingSeed());
  draw::Pool l(leaders), w(workers), m(merchants);
  // The counts are two groups, one worker per group and two entities per group. The stream and the
  // three pools are shared by the whole construction and changed by it, which is why `stream` and
  // `m` can be used again below to continue where the draw stopped.
  const auto groups = draw::Construct({2, 1, 2}, stream, l, w, m);
  const std::vector<draw::GroupPicks> want{{11, {3}, {500, 100}}, {2, {9}, {101, 231}}};
  EXPECT_EQ(groups, want);
  // Entity 500 recuses: the same stream and pool go on; 230, gone from the
  // register by then, is skipped, and 105 replaces it.
  EXPECT_EQ(m.Pick(stream), 230u);
  // Four of the six entities went into the groups, so 230 and 105 are the last two left. This pick
  // empties the pool.
  EXPECT_EQ(m.Pick(stream), 105u);
}

// docs/draw-proof.md, section 3's vectors: below(1) takes its 8 bytes, and
// a value at or above the limit is thrown away (n = 2^63 + 1 has the limit
// 2^63 + 1, which the stream's first value passes; n = 3 * 2^62 has the limit
// 3 * 2^62, which it does not).
TEST(DrawProof, WholeNumbersBelowN) {
  // `after` shows how many stream values a call consumed, which `r` alone can't. For n = 1 the
  // result is 0 whether or not anything was read, and only the following value being the stream's
  // second proves that 8 bytes were taken. For n = 2^63 + 1 the first value is rejected and the
  // second returned, so the third follows.
  struct Case {
    uint64_t n, r, after;  // below(n), then the next value of the stream
  } cases[] = {
      {1, 0, 0x29918d2b8942b344u},
      {(uint64_t{1} << 63) + 1, 0x29918d2b8942b344u, 0x39574261a35dc501u},
      {3 * (uint64_t{1} << 62), 0x9f0cd9b94097fe49u, 0x29918d2b8942b344u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    // Each case needs a stream at its start, since both expected values are positions counted from
    // the first one.
    draw::DrawStream stream(CountingSeed());
    EXPECT_EQ(stream.Below(c.n), c.r);
    EXPECT_EQ(stream.Next64(), c.after);
  }
}

// The worked example's draw by counts (docs/draw-proof.md, section 7).
draw::DrawFacts WorkedExampleDraw() {
  // The picks are written down here, not drawn: DrawBody records the facts it is given. The fields
  // left unset matter as well, because they show up in the expected bodies as construction 1, no
  // rest days, validity false and empty scope lists. The groups must stay equal to the ones that
  // Construct gives in the worked example.
  draw::DrawFacts f;
  f.hisId = 12;
  f.time = *base::DateTime::FromRfc3339("2026-12-15T19:02:11+08:00");
  f.seed = CountingSeed();
  f.counts = {2, 1, 2};
  std::vector<uint64_t> leaders{2, 7, 11}, workers{3, 4, 5, 9, 10}, merchants{100, 101, 105, 230, 231, 500};
  f.pools = {draw::PackPool("leaders", leaders), draw::PackPool("workers", workers),
             draw::PackPool("merchants", merchants)};
  f.groups = {{11, {3}, {500, 100}}, {2, {9}, {101, 231}}};
  return f;
}

// A draw by counts is recorded byte for byte as before the draws by ratio and
// the yearly limit (the body of the worked example, as the releases before
// wrote it): its records keep their hashes and re-check as they did. The
// yearly limit, when set, is the one member more.
TEST(DrawProof, ARecordOfConstructionOneIsWrittenAsBefore) {
  draw::DrawFacts f = WorkedExampleDraw();
  // The fixture sets no date in the rules, yet the body carries one, and it is the local calendar
  // day of the draw's time. It is computed here the same way, as is the time text further down, so
  // that the comparison holds for whatever Local returns.
  const auto local = f.time.Local();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.year, local.month, local.day);
  // The body is compact JSON with the keys of each object in alphabetical order. The hash is taken
  // over these bytes, so a new member, another order or added white space changes the hash of a
  // draw whose facts are the same. The "ab" shows that the previous hash is copied in as given.
  const std::string want =
      R"({"construction":1,"counts":{"G":2,"K":1,"M":2},"groups":[{"inspactors":[3],"leader":11,)"
      R"("merchants":[500,100]},{"inspactors":[9],"leader":2,"merchants":[101,231]}],"hisId":12,)"
      R"("pools":{"leaders":{"count":3,"sha256":"6aa587ace10ce4ecceee3449fc15a9445cf5906eb3b3fcdb752ec2aa690c832f"},)"
      R"("merchants":{"count":6,"sha256":"2a5ed6c7e74b69b262d45fc482c1901c3dd16ff6c76611c8e468fdc68f4e45bd"},)"
      R"("workers":{"count":5,"sha256":"b31792b4bf17cc7f074d1100709325be1132a3c924153622293777486f287f3e"}},)"
      R"("prev":"ab","rules":{"date":")" +
      std::string(date) +
      R"(","restDays":0,"validity":false},"scope":{"areas":[],"catagories":[],"depts":[]},)"
      R"("seed":"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f","time":")" +
      f.time.ToRfc3339() + R"(","type":"draw"})";
  EXPECT_EQ(draw::DrawBody(f, "ab"), want);
  // The facts above left the limit unset and the body had no such member. Once set, it sorts after
  // "validity" and closes the rules object, which the searched text checks together with its
  // value.
  f.rules.yearLimit = 1;
  EXPECT_NE(draw::DrawBody(f, "ab").find(R"("validity":false,"yearLimit":1})"), std::string::npos);
}

// docs/draw-proof.md, section 7's vectors: the worked example's draw and its
// recusal as the bytes that are hashed, chained by `prev`. A verifier that
// hashes anything but these bytes (re-serialised, escaped, re-ordered) gets
// other hashes.
TEST(DrawProof, RecordBodiesAndTheirHashes) {
  draw::DrawFacts f = WorkedExampleDraw();
  const std::string drawBody =
      R"({"construction":1,"counts":{"G":2,"K":1,"M":2},"groups":[{"inspactors":[3],"leader":11,)"
      R"("merchants":[500,100]},{"inspactors":[9],"leader":2,"merchants":[101,231]}],"hisId":12,)"
      R"("pools":{"leaders":{"count":3,"sha256":"6aa587ace10ce4ecceee3449fc15a9445cf5906eb3b3fcdb752ec2aa690c832f"},)"
      R"("merchants":{"count":6,"sha256":"2a5ed6c7e74b69b262d45fc482c1901c3dd16ff6c76611c8e468fdc68f4e45bd"},)"
      R"("workers":{"count":5,"sha256":"b31792b4bf17cc7f074d1100709325be1132a3c924153622293777486f287f3e"}},)"
      R"("prev":"","rules":{"date":"2026-12-15","restDays":0,"validity":false},)"
      R"("scope":{"areas":[],"catagories":[],"depts":[]},)"
      R"("seed":"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",)"
      R"("time":"2026-12-15T19:02:11+08:00","type":"draw"})";
  const std::string drawHash = "5f08e1b5155260fca978f93742435affa6e4507bcfc07583d86aa9a90bc82330";
  EXPECT_EQ(draw::DrawBody(f, ""), drawBody);
  // The hash is taken from the literal and not from DrawBody's output, so a failure tells whether
  // the body or the digest has changed. The same hash then serves as the `prev` of the recusal,
  // which links the two records.
  EXPECT_EQ(draw::HexDigest(drawBody), drawHash);

  draw::RecusalFacts r;
  r.hisId = 12;
  r.time = *base::DateTime::FromRfc3339("2026-12-15T19:30:00+08:00");
  r.group = 0;
  r.kind = store::MemberKind::kMerchant;
  r.memberId = 500;
  r.reason = "曾在该单位任职";
  r.skipped = {230};
  r.replacement = 105;
  const std::string recusalBody =
      R"({"construction":1,"group":0,"hisId":12,"kind":"merchant","memberId":500,)"
      R"("prev":"5f08e1b5155260fca978f93742435affa6e4507bcfc07583d86aa9a90bc82330",)"
      R"("reason":"曾在该单位任职","replacement":105,"skipped":[230],)"
      R"("time":"2026-12-15T19:30:00+08:00","type":"recusal"})";
  EXPECT_EQ(draw::RecusalBody(r, drawHash), recusalBody);
  EXPECT_EQ(draw::HexDigest(recusalBody), "a03003df7ea5e2bb987cc94babcce0b6e0057e29c02fc82d42d8b986d3c91a32");
}

TEST(DrawProof, BelowStaysInRangeAndReachesEveryValue) {
  // The seed is fixed, so the counts are the same on each run and the test can't fail by chance.
  // With 7000 values over 7 outcomes the expected count is 1000 with a standard deviation of about
  // 29, so the bound of 800 leaves wide room and still catches a skewed or missing outcome.
  draw::DrawStream s(CountingSeed());
  std::vector<int> seen(7);
  for (int i = 0; i < 7000; ++i) {
    const uint64_t r = s.Below(7);
    ASSERT_LT(r, 7u);
    ++seen[r];
  }
  for (int n : seen) EXPECT_GT(n, 800);  // about 1000 each
  EXPECT_EQ(s.Below(1), 0u);
  // The largest bound: nearly every value is kept, none is out of range.
  for (int i = 0; i < 100; ++i) EXPECT_LT(s.Below(UINT64_MAX), UINT64_MAX);
  EXPECT_TRUE(draw::ParseSeed(draw::SeedHex(CountingSeed())) == CountingSeed());
  // Two different refusals: "00" is valid hex but too short, while 64 times 'G' has the right
  // length but no hex digits.
  EXPECT_FALSE(draw::ParseSeed("00"));
  EXPECT_FALSE(draw::ParseSeed(std::string(64, 'G')));
}

TEST(DrawProof, PackedPoolsRoundTripAndRefuseDamage) {
  // The lists cover the edges of the format: no ids at all, a single one, deltas of 1, and deltas
  // that need several bytes. 2^40 - 5 takes six bytes of seven bits, and the step from there to
  // 2^62 + 7 takes nine.
  for (const std::vector<uint64_t>& ids :
       {std::vector<uint64_t>{}, {1}, {1, 2, 3}, {5, 1ull << 40, (1ull << 62) + 7}}) {
    auto back = draw::UnpackPool(draw::PackPool("merchants", ids));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, ids);
  }
  const auto good = draw::PackPool("workers", {3, 4, 9});
  // The altered list has the same count, is ascending and unpacks without trouble, so the
  // fingerprint is the one thing that can give it away. The next two cases damage the packed bytes
  // and the count and get the other message.
  auto altered = draw::PackPool("workers", {3, 4, 10});
  altered.sha256 = good.sha256;  // another list under the old fingerprint
  EXPECT_EQ(draw::UnpackPool(altered).error(), "执法人员池与其指纹不符（名单被改动）");
  auto cut = good;
  // A zlib stream ends with a four-byte checksum, so losing two bytes leaves it incomplete even if
  // the ids themselves could still be read.
  cut.packed.resize(cut.packed.size() - 2);
  EXPECT_EQ(draw::UnpackPool(cut).error(), "执法人员池的数据已损坏");
  auto miscounted = good;
  miscounted.count = 4;
  EXPECT_EQ(draw::UnpackPool(miscounted).error(), "执法人员池的数据已损坏");
}

class ProofRouteTest : public testing_support::RouteTest {
 protected:
  // Each draw makes 3 groups of one leader, 2 workers and 4 entities, so it takes 3 of the 6
  // leaders, 6 of the 30 workers and 12 of the 60 entities. What remains in each pool is where the
  // replacements for recusals come from, so smaller registers could leave a recusal without a
  // candidate.
  void SetUp() override {
    RouteTest::SetUp();
    AddInspectors({6, true});
    AddInspectors({30, false});
    AddMerchants({60});
    SetCounts("3", "2", "4");
  }
  uint64_t Draw() {
    auto j = Call("/assign");
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. After
    // a failed draw the helper goes on, and reading a missing ID throws, which also ends the test.
    EXPECT_TRUE(j["success"].get<bool>()) << last_body_;
    return j["data"]["ID"].get<uint64_t>();
  }
  Json Verify(uint64_t id) { return Call("/verifyHis", {{"id", std::to_string(id)}}); }
  std::string Difference(uint64_t id) {
    auto j = Verify(id);
    // An altered proof is a verdict and not a failed request: `success` stays true and the finding
    // is in `Consistent` and `Difference`.
    EXPECT_TRUE(j["success"].get<bool>()) << last_body_;
    EXPECT_FALSE(j["data"]["Consistent"].get<bool>()) << last_body_;
    return j["data"]["Difference"].get<std::string>();
  }
};

TEST_F(ProofRouteTest, ADrawReChecksAsConsistentAndCarriesItsHash) {
  auto j = Call("/assign");
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  const uint64_t id = j["data"]["ID"].get<uint64_t>();
  const std::string hash = j["data"]["ProofHash"].get<std::string>();
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM draw_records WHERE kind = 'draw' AND his_id = " + std::to_string(id)), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM draw_pools"), 3);
  auto v = Verify(id);
  ASSERT_TRUE(v["success"].get<bool>()) << last_body_;
  EXPECT_EQ(v["data"], Json::parse(R"({"Consistent":true,"Difference":""})"));
  // The record names the seed, the counts and the pools as read.
  auto ev = store::ReadDrawEvidence(id);
  ASSERT_TRUE(ev.ok());
  const Json body = Json::parse(ev->chain.back().body);
  EXPECT_EQ(body["counts"], Json::parse(R"({"G":3,"K":2,"M":4})"));
  EXPECT_EQ(body["pools"]["merchants"]["count"], 60);
  // The draw is the first record of its chain, so there is no earlier hash to name. The draw after
  // it has one, and its verdict on the next line covers a linked record too.
  EXPECT_EQ(body["prev"], "");
  EXPECT_EQ(Verify(Draw())["data"]["Consistent"], true);
}

TEST_F(ProofRouteTest, AlteredRecordsAreReported) {
  struct Case {
    const char* name;
    std::string sql;  // run after two draws; {first}/{second} stand for their ids
    // The last two cases delete something of the first draw and then re-check the second. A later
    // draw has to notice the loss because its record is chained to the earlier one.
    bool checkFirst;  // the first draw is re-checked (else the second)
    const char* difference;
  } cases[] = {
      {"a stored entity swapped",
       "UPDATE \"Group_Merchant\" SET merchant_id = (SELECT max(id) + 1 FROM merchants) WHERE rowid = "
       "(SELECT min(gm.rowid) FROM \"Group_Merchant\" gm JOIN inspact_groups g ON g.id = gm.inspact_group_id "
       "WHERE g.his_id = {first})",
       true, "第1组被抽检单位不一致"},
      {"a stored leader swapped",
       "UPDATE inspact_groups SET leader_id = leader_id + 1000 WHERE id = (SELECT max(id) FROM "
       "inspact_groups "
       "WHERE his_id = {first})",
       true, "第3组组长不一致"},
      {"a pool replaced", "UPDATE draw_pools SET ids = x'789c030000000001' WHERE kind = 'workers'", true,
       "执法人员池与其指纹不符"},
      {"a record body edited",
       "UPDATE draw_records SET body = replace(body, '\"G\":3', '\"G\":2') WHERE his_id = {first}", true,
       "抽取凭证的内容与其指纹不符（记录被改动）"},
      {"an earlier history row deleted", "DELETE FROM inspact_his WHERE id = {first}", false,
       "抽取凭证所属的抽取记录"},
      {"an earlier record deleted", "DELETE FROM draw_records WHERE his_id = {first}", false,
       "处断开（之前的记录被删除或改动）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t first = Draw();
    const uint64_t second = Draw();
    std::string sql = c.sql;
    // The inner loop ends because a placeholder is replaced by digits, which can't contain another
    // placeholder.
    for (auto [key, id] : {std::pair{"{first}", first}, {"{second}", second}}) {
      for (size_t at; (at = sql.find(key)) != std::string::npos;)
        sql.replace(at, std::string(key).size(), std::to_string(id));
    }
    Exec(sql);
    const std::string diff = Difference(c.checkFirst ? first : second);
    // The expected text is searched for and not compared whole, since some messages hold parts
    // that vary, such as record numbers.
    EXPECT_NE(diff.find(c.difference), std::string::npos) << c.name << ": " << diff;
    // A fresh chain for the next case: numbered from 1, no head.
    for (const char* table :
         {"draw_records", "draw_pools", "inspact_his", "inspact_groups", "draw_chain_head"}) {
      Exec(std::string("DELETE FROM ") + table);
    }
    // SQLite keeps the highest number of an AUTOINCREMENT table here even after its rows are
    // deleted. Without this the next case's first record would be numbered on from the old ones
    // instead of from 1.
    Exec("DELETE FROM sqlite_sequence WHERE name = 'draw_records'");
  }
}

TEST_F(ProofRouteTest, DrawsWithoutAProofSaySo) {
  const uint64_t id = Draw();
  Exec("DELETE FROM draw_records");
  for (const char* route : {"/verifyHis", "/proofHis"}) {
    auto j = Call(route, {{"id", std::to_string(id)}});
    EXPECT_FALSE(j["success"].get<bool>());
    EXPECT_EQ(j["msg"], "该记录没有抽取凭证");
  }
  // An id that isn't a number gets the same answer as a draw without records, so the caller has
  // one message to handle.
  EXPECT_EQ(Call("/verifyHis", {{"id", "abc"}})["msg"], "该记录没有抽取凭证");
  // The draw itself still shows, without a hash.
  auto shown = Call("/showHis", {{"id", std::to_string(id)}});
  EXPECT_TRUE(shown["success"].get<bool>());
  EXPECT_EQ(shown["data"]["ProofHash"], "");
}

// A file made before proofs existed: no proof tables, no paused column, none
// of the indexes the draw and the import read. It opens, gains them, its
// draws still show and say they have no proof; a new draw starts the chain.
TEST_F(ProofRouteTest, AnOlderFileGainsTheProofTables) {
  const uint64_t old = Draw();
  Exec("DROP TABLE draw_records");
  Exec("DROP TABLE draw_pools");
  Exec("DROP INDEX idx_merchants_drawable");
  // SQLite refuses to drop a column that an index still uses, so the index has to go before the
  // column.
  Exec("DROP INDEX idx_inspactors_paused");
  Exec("ALTER TABLE inspactors DROP COLUMN paused");
  // This runs a second time on a database that the fixture already prepared, so the preparation
  // must add what is missing and leave the existing draws alone.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  EXPECT_EQ(Scalar("SELECT count(*) FROM pragma_table_info('inspactors') WHERE name = 'paused'"), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('idx_merchants_drawable', "
                   "'idx_inspactors_paused')"),
            2);
  auto shown = Call("/showHis", {{"id", std::to_string(old)}});
  ASSERT_TRUE(shown["success"].get<bool>()) << last_body_;
  EXPECT_EQ(shown["data"]["Groups"].size(), 3u);
  EXPECT_EQ(Verify(old)["msg"], "该记录没有抽取凭证");
  const uint64_t fresh = Draw();
  EXPECT_EQ(Verify(fresh)["data"]["Consistent"], true);
}

// The proof file re-computed without the program, by tools/verify_draw.py:
// the file as downloaded, files changed after, and files the tool must refuse
// to read, each with the line it prints and its exit status.
TEST_F(ProofRouteTest, TheProofFileIsVerifiedByTheTool) {
  Draw();  // the record before the draw's, in the file's chain only
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const uint64_t id = drawn["data"]["ID"].get<uint64_t>();
  const std::string entity = drawn["data"]["Groups"][0]["Merchants"][0]["ID"].dump();
  ASSERT_TRUE(Call("/recuse", {{"id", std::to_string(id)},
                               {"memberId", entity},
                               {"kind", "merchant"},
                               {"reason", "回避"}})["success"]
                  .get<bool>())
      << last_body_;
  auto r = Get("/proofHis", {{"id", std::to_string(id)}});
  ASSERT_TRUE(r);
  ASSERT_NE(r->Header("Content-Disposition").find("attachment"), std::string::npos);
  const Json proof = Json::parse(r->body);
  EXPECT_EQ(proof["format"], "lotvane-draw-proof");
  ASSERT_EQ(proof["chain"].size(), 3u);  // the one before, the draw's, the recusal's
  const std::string first = proof["chain"][0]["hash"], drawHash = proof["chain"][1]["hash"],
                    newest = proof["chain"][2]["hash"];
  // "chain" starts one record earlier than "records", which holds the bodies of this draw alone.
  // Index 0 here is therefore the draw's record, number 2 in the chain, and index 1 the recusal's,
  // number 3. The edits below rely on these positions.
  EXPECT_EQ(proof["records"][0]["hash"], drawHash);

  const std::string tool = std::string(LOTVANE_SOURCE_DIR) + "/tools/verify_draw.py";
  // The skip comes after the checks on the downloaded file, so those still run where there is no
  // Python.
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 on this system";
  // A record's body edited as a JSON object (its hash left as it was).
  auto body = [](Json& file, size_t record, const std::function<void(nlohmann::json&)>& edit) {
    auto b = nlohmann::json::parse(file["records"][record]["body"].get<std::string>());
    edit(b);
    file["records"][record]["body"] = b.dump();
  };
  const struct {
    const char* name;
    std::function<void(Json&)> change;
    std::string expect;  // --expect, when not empty
    // 0 means consistent, 1 means the file was read but contradicts itself or the kept hash, and 2
    // means its contents can't be used as a proof.
    int status;
    std::string line;  // printed
  } cases[] = {
      {"as downloaded", [](Json&) {}, "", 0, "newest record 3: " + newest},
      {"as downloaded, the draw's hash", [](Json&) {}, "", 0, "draw record 2: " + drawHash},
      {"a kept hash of the record before", [](Json&) {}, first, 0, "kept hash found in the chain: " + first},
      {"a kept hash not in the chain", [](Json&) {}, std::string(64, 'a'), 1,
       "INCONSISTENT: the kept hash " + std::string(64, 'a') + " is not in the chain"},
      {"a stored entity changed", [](Json& f) { f["groups"][0]["merchants"][1] = 999999; }, "", 1,
       "INCONSISTENT: group 1: stored merchants"},
      {"a body changed",
       [](Json& f) { f["records"][0]["body"] = f["records"][0]["body"].get<std::string>() + " "; }, "", 1,
       "INCONSISTENT: record 2: body does not match its hash"},
      {"the record before is another", [](Json& f) { f["chain"][0]["hash"] = std::string(64, 'b'); }, "", 1,
       "INCONSISTENT: record 2: prev is not the hash of record 1 (the chain is broken)"},
      {"a record gone from the chain", [](Json& f) { f["chain"].erase(1); }, "", 1,
       "INCONSISTENT: the chain jumps from record 1 to 3 (records deleted)"},
      {"no groups in the draw's record", [&](Json& f) { body(f, 0, [](auto& b) { b.erase("groups"); }); }, "",
       2, "MALFORMED: the draw's record: no groups"},
      {"no stored groups", [](Json& f) { f.erase("groups"); }, "", 2, "MALFORMED: no stored groups"},
      {"a negative group", [&](Json& f) { body(f, 1, [](auto& b) { b["group"] = -1; }); }, "", 2,
       "MALFORMED: a recusal names group -1, the draw has 3"},
      {"a group past the last", [&](Json& f) { body(f, 1, [](auto& b) { b["group"] = 3; }); }, "", 2,
       "MALFORMED: a recusal names group 3, the draw has 3"},
      {"an unknown recusal kind", [&](Json& f) { body(f, 1, [](auto& b) { b["kind"] = "boss"; }); }, "", 2,
       "MALFORMED: a recusal of unknown kind 'boss'"},
      {"a second draw record", [&](Json& f) { body(f, 1, [](auto& b) { b["type"] = "draw"; }); }, "", 2,
       "MALFORMED: 2 draw records (one expected)"},
      {"a short seed",
       [&](Json& f) {
         // Dropping two characters leaves 62 hex digits, one byte short. `template` is needed
         // because `b` has a deduced type, and without it the compiler would read the `<` after
         // `get` as less-than.
         body(f, 0, [](auto& b) { b["seed"] = b["seed"].template get<std::string>().substr(2); });
       },
       "", 2, "MALFORMED: the seed is not 64 hex digits"},
      {"pool counts that disagree", [](Json& f) { f["pools"]["workers"]["count"] = 1; }, "", 2,
       "MALFORMED: pool workers: the file's count 1 and the record's 30 disagree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes its own copy, so one case's damage doesn't carry over into the next.
    Json file = proof;
    c.change(file);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the tool opens it.
    std::ofstream("proof.json", std::ios::binary) << file.dump();
    const std::string args = c.expect.empty() ? "" : "--expect " + c.expect + " ";
    // A shell is used for the redirection: the test gets just the exit status from RunProgram and
    // reads what the tool printed from tool.txt.
    auto status = platform::RunProgram(
        "/bin/sh", {"-c", "/usr/bin/python3 '" + tool + "' " + args + "proof.json > tool.txt 2>&1"});
    ASSERT_TRUE(status.ok()) << status.error();
    std::ifstream in("tool.txt", std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(*status, c.status) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

TEST_F(ProofRouteTest, ARecusalIsReplacedRecordedAndReChecked) {
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const uint64_t id = drawn["data"]["ID"].get<uint64_t>();
  const std::string firstDoc = drawn["data"]["DocName"].get<std::string>();
  // The leaders and workers as first drawn, kept to check later that the new leader comes from
  // outside the draw.
  std::set<uint64_t> inDraw;
  for (const auto& g : drawn["data"]["Groups"]) {
    inDraw.insert(g["Leader"]["ID"].get<uint64_t>());
    for (const auto& i : g["Inspactors"]) inDraw.insert(i["ID"].get<uint64_t>());
  }
  // Every inspector outside the draw but one is paused: the pool's next picks
  // are skipped until that one comes up.
  const uint64_t recused = drawn["data"]["Groups"][1]["Inspactors"][0]["ID"].get<uint64_t>();
  // 24 of the 30 workers are outside the draw, and 23 of them are paused here. How many get
  // skipped depends on the random seed, from none to 23, so the test checks which ids were skipped
  // and not their number. Leaders are left out, since one is replaced further down.
  Exec(
      "UPDATE inspactors SET paused = 1 WHERE is_leader = 0 AND id NOT IN (SELECT inspactor_id FROM "
      "\"Group_Inspactor\")"
      " AND id <> (SELECT max(id) FROM inspactors WHERE is_leader = 0 AND id NOT IN "
      "(SELECT inspactor_id FROM \"Group_Inspactor\"))");
  // This has to be read before the recusal. Afterwards the free inspector belongs to a group and
  // the query would no longer find it.
  const uint64_t onlyFree = static_cast<uint64_t>(
      Scalar("SELECT id FROM inspactors WHERE is_leader = 0 AND coalesce(paused, 0) = 0 AND id NOT IN "
             "(SELECT inspactor_id FROM \"Group_Inspactor\")"));
  auto j = Call("/recuse", {{"id", std::to_string(id)},
                            {"memberId", std::to_string(recused)},
                            {"kind", "inspector"},
                            {"reason", "与被检单位负责人系亲属"}});
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  EXPECT_EQ(j["msg"], "回避成功");
  std::set<uint64_t> group;
  for (const auto& i : j["data"]["Groups"][1]["Inspactors"]) group.insert(i["ID"].get<uint64_t>());
  EXPECT_EQ(group.count(recused), 0u);
  EXPECT_EQ(group.count(onlyFree), 1u);
  // The assignment count moves with the place: the recused member's goes back to 0 and the
  // replacement's rises to 1.
  EXPECT_EQ(Scalar("SELECT assign_count FROM inspactors WHERE id = " + std::to_string(recused)), 0);
  EXPECT_EQ(Scalar("SELECT assign_count FROM inspactors WHERE id = " + std::to_string(onlyFree)), 1);
  const Json rec = Json::parse(draw_testing::Text("SELECT body FROM draw_records WHERE kind = 'recusal'"));
  EXPECT_EQ(rec["reason"], "与被检单位负责人系亲属");
  EXPECT_EQ(rec["memberId"], recused);
  EXPECT_EQ(rec["replacement"], onlyFree);
  EXPECT_EQ(rec["group"], 1);
  for (const auto& skipped : rec["skipped"]) {  // picks passed over: paused ones only
    EXPECT_EQ(Scalar("SELECT paused FROM inspactors WHERE id = " + skipped.dump()), 1);
  }
  // A new document; the first one stays.
  EXPECT_NE(j["data"]["DocName"], firstDoc);
  EXPECT_TRUE(std::filesystem::exists(testing_support::U8Path("doc/" + firstDoc)));
  EXPECT_TRUE(
      std::filesystem::exists(testing_support::U8Path("doc/" + j["data"]["DocName"].get<std::string>())));

  // A leader and an entity too; every replacement re-checks.
  const uint64_t leader = j["data"]["Groups"][0]["Leader"]["ID"].get<uint64_t>();
  const uint64_t entity = j["data"]["Groups"][2]["Merchants"][3]["ID"].get<uint64_t>();
  auto l = Call("/recuse", {{"id", std::to_string(id)},
                            {"memberId", std::to_string(leader)},
                            {"kind", "inspector"},
                            {"reason", "回避"}});
  ASSERT_TRUE(l["success"].get<bool>()) << last_body_;
  EXPECT_NE(l["data"]["Groups"][0]["Leader"]["ID"], leader);
  EXPECT_EQ(inDraw.count(l["data"]["Groups"][0]["Leader"]["ID"].get<uint64_t>()), 0u);
  auto m = Call("/recuse", {{"id", std::to_string(id)},
                            {"memberId", std::to_string(entity)},
                            {"kind", "merchant"},
                            {"reason", "回避"}});
  ASSERT_TRUE(m["success"].get<bool>()) << last_body_;
  EXPECT_EQ(Verify(id)["data"]["Consistent"], true) << last_body_;

  // The draw tells its recusals, oldest first, with both members' names; its
  // newest document keeps the draw's time and adds each recusal's.
  const Json& recusals = m["data"]["Recusals"];
  ASSERT_EQ(recusals.size(), 3u) << m["data"].dump();
  // The response numbers groups from 1 while the record numbers them from 0, so the member taken
  // from Groups[1] has "group" 1 in the record and "Group" 2 here. The leader was recused with the
  // kind "inspector" but is listed as "leader".
  const struct {
    int64_t group;
    const char* kind;
    uint64_t member;
  } want[] = {{2, "inspector", recused}, {1, "leader", leader}, {3, "merchant", entity}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(recusals[i]["Group"], want[i].group);
    EXPECT_EQ(recusals[i]["Kind"], want[i].kind);
    EXPECT_EQ(recusals[i]["MemberID"], want[i].member);
    EXPECT_FALSE(recusals[i]["MemberName"].get<std::string>().empty());
    EXPECT_FALSE(recusals[i]["ReplacementName"].get<std::string>().empty());
  }
  EXPECT_EQ(recusals[0]["ReplacementID"], onlyFree);
  EXPECT_EQ(recusals[0]["Reason"], "与被检单位负责人系亲属");
  EXPECT_EQ(Call("/showHis", {{"id", std::to_string(id)}})["data"]["Recusals"], recusals);
  const auto paras = docx::testing::ReadParagraphs(
      docx::testing::ReadZip("doc/" + m["data"]["DocName"].get<std::string>())["word/document.xml"]);
  // The checks below read paragraphs 2 to 5: the draw's time and then one line for each of the
  // three recusals.
  ASSERT_GT(paras.size(), 5u);
  auto timeLine = [](const std::string& rfc) {  // "2019-03-28T15:07:53.25+08:00" -> "2019-03-28 15:07:53"
    // Characters 0 to 9 are the date and 11 to 18 the time, which drops the "T" between them, the
    // fraction and the offset.
    return rfc.substr(0, 10) + " " + rfc.substr(11, 8);
  };
  EXPECT_EQ((std::vector<std::string>{"T*:抽取时间 ",
                                      "T:" + timeLine(drawn["data"]["InspactTime"].get<std::string>())}),
            paras[2].items);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(
        (std::vector<std::string>{"T*:回避时间 ", "T:" + timeLine(recusals[i]["Time"].get<std::string>())}),
        paras[3 + i].items);
  }
  // The history shows the draw with its newest record's hash: the last recusal's.
  EXPECT_NE(m["data"]["ProofHash"], drawn["data"]["ProofHash"]);
  EXPECT_EQ(Call("/showHis", {{"id", std::to_string(id)}})["data"]["ProofHash"], m["data"]["ProofHash"]);

  // An entity's id given as an inspector: one that is no drawn inspector's id
  // (both registers count from 1, so the ids can coincide).
  std::set<uint64_t> inspectorsNow;
  for (const auto& g : m["data"]["Groups"]) {
    inspectorsNow.insert(g["Leader"]["ID"].get<uint64_t>());
    for (const auto& i : g["Inspactors"]) inspectorsNow.insert(i["ID"].get<uint64_t>());
  }
  uint64_t foreign = 0;
  // An id of this sort must exist: the draw holds 12 different entities but 9 leaders and workers,
  // so at least 3 entity ids are not among the inspectors' ids.
  for (const auto& g : m["data"]["Groups"]) {
    for (const auto& e : g["Merchants"]) {
      if (foreign == 0 && inspectorsNow.count(e["ID"].get<uint64_t>()) == 0)
        foreign = e["ID"].get<uint64_t>();
    }
  }
  ASSERT_NE(foreign, 0u);

  // The same member twice, someone not in the draw, no reason, a bad kind.
  const struct {
    // The last two rows use a member who is in the draw, so the blank reason or the unknown kind
    // is the sole ground for refusal. A reason of spaces counts as none.
    std::string member, kind, reason, msg;
  } refused[] = {
      {std::to_string(recused), "inspector", "再次", "回避失败:该人员不在本次抽取结果中"},
      {std::to_string(foreign), "inspector", "错类", "回避失败:该人员不在本次抽取结果中"},
      {std::to_string(onlyFree), "inspector", "  ", "回避失败:请填写回避理由"},
      {std::to_string(onlyFree), "boss", "x", "回避失败:回避人员类型无效"},
  };
  for (const auto& r : refused) {
    auto f =
        Call("/recuse",
             {{"id", std::to_string(id)}, {"memberId", r.member}, {"kind", r.kind}, {"reason", r.reason}});
    EXPECT_EQ(f["msg"], r.msg) << r.member;
  }
  // Still the three accepted recusals: a refused one must leave no record behind, or the chain
  // would hold a replacement that never took place.
  EXPECT_EQ(Scalar("SELECT count(*) FROM draw_records WHERE kind = 'recusal'"), 3);

  // The tool reproduces the replacements from the proof file.
  if (std::filesystem::exists("/usr/bin/python3")) {
    auto file = Get("/proofHis", {{"id", std::to_string(id)}});
    ASSERT_TRUE(file);
    std::ofstream("recused.json", std::ios::binary) << file->body;
    auto rc = platform::RunProgram(
        "/usr/bin/python3", {std::string(LOTVANE_SOURCE_DIR) + "/tools/verify_draw.py", "recused.json"});
    ASSERT_TRUE(rc.ok());
    EXPECT_EQ(*rc, 0);
  }
}

}  // namespace
