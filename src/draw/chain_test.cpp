// The ends of the chain: the chain head row, "/chainHead", and re-checks
// that reach the newest record or a hash kept outside the file.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "draw/draw_stream.h"
#include "draw/pools.h"
#include "draw/proof.h"
#include "draw/test_registers.h"
#include "store/draw_record.h"
#include "store/schema.h"
#include "testing/route_fixture.h"

namespace {

using draw_testing::Exec;
using draw_testing::Scalar;
using draw_testing::Text;
using Json = nlohmann::ordered_json;

// Drives the program through its routes: Draw makes a draw with /assign and Verify re-checks one
// with /verifyHis. The tests then alter the tables directly with SQL and look at what the re-check
// answers.
class ChainTest : public testing_support::RouteTest {
 protected:
  // What a test keeps of a draw to compare with later answers: the draw's ID and the hash and
  // number of the record made for it.
  struct Drawn {
    uint64_t id = 0;
    std::string hash;  // of its record, as the answer gives it
    int64_t seq = 0;
  };
  void SetUp() override {
    RouteTest::SetUp();
    draw_testing::AddInspectors({6, true});
    draw_testing::AddInspectors({30, false});
    draw_testing::AddMerchants({60});
    // RedrawNewest passes the same 2, 2, 3 to draw::Construct, so the two places have to be
    // changed together.
    draw_testing::SetCounts("2", "2", "3");
  }
  Drawn Draw() {
    auto j = Call("/assign");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(j["success"].get<bool>()) << last_body_;
    return {j["data"]["ID"].get<uint64_t>(), j["data"]["ProofHash"].get<std::string>(),
            j["data"]["ProofSeq"].get<int64_t>()};
  }
  // The re-check's data ({Consistent, Difference}).
  Json Verify(uint64_t id, const std::string& expect = "") {
    testing_support::Params params{{"id", std::to_string(id)}};
    // An empty `expect` is not sent at all, which makes it a plain re-check with no kept hash.
    if (!expect.empty()) params.emplace("expect", expect);
    auto j = Call("/verifyHis", params);
    EXPECT_TRUE(j["success"].get<bool>()) << last_body_;
    return j["data"];
  }
};

TEST_F(ChainTest, TheHeadNamesTheNewestRecord) {
  auto empty = Call("/chainHead");
  ASSERT_TRUE(empty["success"].get<bool>()) << last_body_;
  // With no record yet the route still succeeds, and gives number 0 with an empty hash and time.
  EXPECT_EQ(empty["data"], Json::parse(R"({"Seq":0,"Hash":"","Time":""})"));

  const Drawn first = Draw();
  const Drawn second = Draw();
  EXPECT_EQ(first.seq, 1);
  EXPECT_EQ(second.seq, 2);
  auto head = Call("/chainHead")["data"];
  EXPECT_EQ(head["Seq"], 2);
  EXPECT_EQ(head["Hash"], second.hash);
  // The time depends on the clock, so it is only checked to be readable as RFC 3339.
  EXPECT_TRUE(base::DateTime::FromRfc3339(head["Time"].get<std::string>())) << head.dump();

  auto file = Get("/chainHead", {{"download", "1"}});
  ASSERT_TRUE(file);
  // The number of the newest record is part of the file's name, here 2 after two draws.
  EXPECT_NE(file->Header("Content-Disposition").find("chain-head-2.txt"), std::string::npos);
  // Pins the text of the download: number and hash on successive lines, each ended by CR LF.
  EXPECT_NE(file->body.find("记录序号 2\r\n记录指纹 " + second.hash + "\r\n"), std::string::npos)
      << file->body;

  // The history's rows carry their newest record's hash and number.
  auto list = Call("/allHis", {{"pagger", R"({"currentPage":1,"pageSize":10})"}});
  ASSERT_EQ(list["data"].size(), 2u) << last_body_;
  for (const auto& row : list["data"]) {
    // Rows are matched by ID, so the test does not depend on the order in which the history lists
    // them.
    const Drawn& d = row["ID"] == first.id ? first : second;
    EXPECT_EQ(row["ProofHash"], d.hash);
    EXPECT_EQ(row["ProofSeq"], d.seq);
  }
}

// A file from before the chain head gains it, filled from its newest record.
TEST_F(ChainTest, AnOlderFileGainsTheHeadFilledOnce) {
  Draw();
  const Drawn newest = Draw();
  // Without the table the file looks like an older one; PrepareDatabase has to create it and fill
  // it from the records already there.
  Exec("DROP TABLE draw_chain_head");
  ASSERT_TRUE(store::PrepareDatabase().ok());
  EXPECT_EQ(Call("/chainHead")["data"]["Hash"], newest.hash);
  EXPECT_EQ(Verify(newest.id)["Consistent"], true);
  // Once there, the row is not made up again from the records.
  Exec("DELETE FROM draw_chain_head");
  // This time the table exists and only its row is gone. Filling it again would hide the deletion,
  // so the re-check below must report that the head was deleted.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  EXPECT_EQ(Verify(newest.id)["Difference"], "抽取凭证的链头已被删除，最新的记录无从核对");
}

TEST_F(ChainTest, AKeptHashMustStillBeInTheChain) {
  // Two draws, so that one hash is the newest and the other has a record after it.
  const Drawn first = Draw();
  const Drawn second = Draw();
  const struct {
    const char* name;
    std::string expect;
    bool consistent;
  } cases[] = {
      {"the newest record's hash", second.hash, true},
      {"an older record's hash", first.hash, true},
      {"pasted in capitals with spaces",
       "  " +
           [&] {
             std::string up = second.hash;
             // The cast matters because std::toupper is undefined for negative char values.
             for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return up;
           }() +
           " ",
       true},
      {"a hash never made", std::string(64, 'a'), false},
  };
  for (const auto& c : cases) {
    // Each hash is tried with both draws: it has to be somewhere in the chain, not in the record
    // of the draw being checked. The second draw's hash therefore passes for the first draw too.
    for (uint64_t id : {first.id, second.id}) {
      auto v = Verify(id, c.expect);
      EXPECT_EQ(v["Consistent"], c.consistent) << c.name << ": " << v.dump();
      if (!c.consistent) {
        // The message quotes only the beginning of the kept hash.
        EXPECT_EQ(v["Difference"],
                  "保存的指纹 aaaaaaaaaaaaaaaa… 不在抽取凭证链中（该记录或其后的记录被删除或改动）");
      }
    }
  }
}

// The newest draw drawn again with another seed: a record as the program
// would have written it, its hash and its stored groups to match. Only the
// chain head still knows the draw that was.
void RedrawNewest(uint64_t hisId) {
  // The record rewritten below is the last of the draw's evidence, so the caller must have deleted
  // any later recusal of this draw. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  auto ev = store::ReadDrawEvidence(hisId);
  ASSERT_TRUE(ev.ok());
  Json body = Json::parse(ev->chain.back().body);
  draw::Seed seed{};
  // A fixed seed gives the same new groups for the same pools on each run.
  seed.fill(7);
  body["seed"] = draw::SeedHex(seed);
  std::vector<uint64_t> lists[3];
  for (size_t i = 0; i < 3; ++i)
    lists[i] = *draw::UnpackPool(ev->pools[i]);  // by kind: leaders, merchants, workers
  // The members come from the stored pools, which are left as they are, so the new draw still
  // agrees with them.
  draw::Pool leaders(lists[0]), merchants(lists[1]), workers(lists[2]);
  draw::DrawStream stream(seed);
  // The argument order differs from that of the stored lists: leaders, workers, merchants here,
  // but leaders, merchants, workers there.
  const auto groups = draw::Construct({2, 2, 3}, stream, leaders, workers, merchants);
  body["groups"] = Json::array();
  for (size_t g = 0; g < groups.size(); ++g) {
    // The keys, including the spelling "inspactors", are those of the record's body and must stay
    // exactly so for the re-check to read it.
    body["groups"].push_back({{"leader", groups[g].leader},
                              {"inspactors", groups[g].inspectors},
                              {"merchants", groups[g].merchants}});
    // The existing group rows are reused by position, so group g of the new draw takes over the ID
    // of stored group g; only the leader and the member rows change.
    const std::string gid = std::to_string(ev->groups[g].id);
    Exec("UPDATE inspact_groups SET leader_id = " + std::to_string(groups[g].leader) + " WHERE id = " + gid);
    Exec("DELETE FROM \"Group_Inspactor\" WHERE inspact_group_id = " + gid);
    Exec("DELETE FROM \"Group_Merchant\" WHERE inspact_group_id = " + gid);
    for (uint64_t i : groups[g].inspectors)
      Exec("INSERT INTO \"Group_Inspactor\" VALUES (" + gid + ", " + std::to_string(i) + ")");
    for (uint64_t m : groups[g].merchants)
      Exec("INSERT INTO \"Group_Merchant\" VALUES (" + gid + ", " + std::to_string(m) + ")");
  }
  // Sorted keys, no spaces: the program's own way of writing a body.
  const std::string text =
      nlohmann::json(body).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The hash is taken over the very text that is stored. Any difference in spacing or key order
  // between the two would be found as a wrong hash, not as the redraw this is meant to be.
  Exec("UPDATE draw_records SET body = '" + text + "', hash = '" + draw::HexDigest(text) +
       "' WHERE seq = " + std::to_string(ev->chain.back().seq));
}

// Each case starts from an empty chain and makes records 1 and 2 by drawing and 3 by a recusal in
// the second draw. It checks that all is consistent, applies one change, expects the re-check to
// name the difference, and clears the tables for the next case.
TEST_F(ChainTest, ChangesAtTheEndOfTheChainAreFound) {
  // Points the head at whatever record is now the last, so that the head no longer gives a change
  // away.
  const char* kHeadToNewest =
      "UPDATE draw_chain_head SET seq = (SELECT max(seq) FROM draw_records), hash = (SELECT hash FROM "
      "draw_records ORDER BY seq DESC LIMIT 1)";
  using Change =
      std::function<std::pair<uint64_t, std::string>(const Drawn&, const Drawn&, const std::string&)>;
  struct Case {
    const char* name;
    // Run after two draws and a recusal in the second (the newest record);
    // gives the draw to re-check and the hash kept before the change ("": none).
    Change change;
    // A piece of the expected message, looked for inside the answer's text.
    const char* difference;
    bool headOnly;  // the change is self-consistent: with the head moved too, it passes
  } cases[] = {
      {"the newest draw deleted with its records",
       [](const Drawn& first, const Drawn& second, const std::string&) {
         const std::string id = std::to_string(second.id);
         const std::string groups = "(SELECT id FROM inspact_groups WHERE his_id = " + id + ")";
         // Rows are deleted from the inside out: the pools are found through draw_records and the
         // members through inspact_groups, so those two must still have their rows at that point.
         Exec("DELETE FROM draw_pools WHERE record_seq IN (SELECT seq FROM draw_records WHERE his_id = " +
              id + ")");
         // Takes records 2 and 3 together, since the recusal is filed under the same draw. That
         // leaves 1 as the newest while the head says 3.
         Exec("DELETE FROM draw_records WHERE his_id = " + id);
         Exec("DELETE FROM \"Group_Inspactor\" WHERE inspact_group_id IN " + groups);
         Exec("DELETE FROM \"Group_Merchant\" WHERE inspact_group_id IN " + groups);
         Exec("DELETE FROM inspact_groups WHERE his_id = " + id);
         Exec("DELETE FROM inspact_his WHERE id = " + id);
         // The second draw no longer exists, so the first one is re-checked; the missing end of
         // the chain has to show there.
         return std::pair{first.id, std::string()};
       },
       "最新的抽取凭证是第1条，链头记下的是第3条（最新的记录被删除或改动）", true},
      {"the newest draw drawn again with a new seed and its records rewritten",
       [](const Drawn&, const Drawn& second, const std::string&) {
         // Removes record 3, so that the draw's own record 2 is the last one when RedrawNewest
         // rewrites it.
         Exec("DELETE FROM draw_records WHERE kind = 'recusal'");
         RedrawNewest(second.id);
         return std::pair{second.id, std::string()};
       },
       "最新的抽取凭证是第2条，链头记下的是第3条（最新的记录被删除或改动）", true},
      {"the newest record changed and hashed again, the head too (a kept hash)",
       [&](const Drawn&, const Drawn& second, const std::string& recusalHash) {
         // The search text must match the stored JSON to the letter, without spaces, or replace()
         // would change nothing.
         Exec(
             "UPDATE draw_records SET body = replace(body, '\"reason\":\"亲属\"', '\"reason\":\"同事\"') "
             "WHERE kind = 'recusal'");
         const std::string body = Text("SELECT body FROM draw_records WHERE kind = 'recusal'");
         // With the hash made new and the head moved, the chain agrees with itself again. Only the
         // hash kept from before can still show the change.
         Exec("UPDATE draw_records SET hash = '" + draw::HexDigest(body) + "' WHERE kind = 'recusal'");
         Exec(kHeadToNewest);
         return std::pair{second.id, recusalHash};
       },
       "不在抽取凭证链中（该记录或其后的记录被删除或改动）", false},
      {"the newest recusal deleted and its group put back, the head too (a kept hash)",
       [&](const Drawn&, const Drawn& second, const std::string& recusalHash) {
         // Puts the recused member back in place of the replacement. Both IDs are read from the
         // recusal's body, so this has to run before that record is deleted.
         Exec(
             "UPDATE \"Group_Merchant\" SET merchant_id = (SELECT json_extract(body, '$.memberId') FROM "
             "draw_records WHERE kind = 'recusal') WHERE merchant_id = (SELECT json_extract(body, "
             "'$.replacement') FROM draw_records WHERE kind = 'recusal')");
         Exec("DELETE FROM draw_records WHERE kind = 'recusal'");
         Exec(kHeadToNewest);
         return std::pair{second.id, recusalHash};
       },
       "不在抽取凭证链中（该记录或其后的记录被删除或改动）", false},
      {"the recusal's record put under another draw and its group put back (the chain untouched)",
       [&](const Drawn&, const Drawn& second, const std::string& recusalHash) {
         Exec(
             "UPDATE \"Group_Merchant\" SET merchant_id = (SELECT json_extract(body, '$.memberId') FROM "
             "draw_records WHERE kind = 'recusal') WHERE merchant_id = (SELECT json_extract(body, "
             "'$.replacement') FROM draw_records WHERE kind = 'recusal')");
         // Only the his_id column changes; body, hash and head stay as they were. The kept hash is
         // thus still in the chain, and the difference must come from where the record is filed.
         Exec("UPDATE draw_records SET his_id = 999 WHERE kind = 'recusal'");
         return std::pair{second.id, recusalHash};
       },
       "保存时却归在 ID 999 下（记录被移动）", false},
      {"the recusal's kind changed to one the program never writes, hashed again, the head too",
       [&](const Drawn&, const Drawn& second, const std::string&) {
         // Two different things are called kind: the column that says the record is a recusal, and
         // the field in the body that says which sort of member was recused. Only the latter is
         // changed.
         Exec(
             "UPDATE draw_records SET body = replace(body, '\"kind\":\"merchant\"', '\"kind\":\"worker\"') "
             "WHERE kind = 'recusal'");
         const std::string body = Text("SELECT body FROM draw_records WHERE kind = 'recusal'");
         // Hash and head are brought into line so that the re-check gets past them and fails on
         // reading the body.
         Exec("UPDATE draw_records SET hash = '" + draw::HexDigest(body) + "' WHERE kind = 'recusal'");
         Exec(kHeadToNewest);
         return std::pair{second.id, std::string()};
       },
       "回避记录无法读取", false},
      {"an earlier draw deleted with its record",
       [](const Drawn& first, const Drawn& second, const std::string&) {
         // Record 1 goes while 2 and 3 stay, so the numbering now begins with a gap. The second
         // draw is the one re-checked, though its own rows are untouched.
         Exec("DELETE FROM draw_records WHERE his_id = " + std::to_string(first.id));
         Exec("DELETE FROM inspact_his WHERE id = " + std::to_string(first.id));
         return std::pair{second.id, std::string()};
       },
       "抽取凭证的序号在第2条之前中断", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn first = Draw();
    const Drawn second = Draw();
    // Recuses a merchant who really is in one of the second draw's groups; taking the smallest ID
    // settles which one.
    const uint64_t entity = static_cast<uint64_t>(
        Scalar("SELECT min(merchant_id) FROM \"Group_Merchant\" gm JOIN inspact_groups g ON g.id = "
               "gm.inspact_group_id WHERE g.his_id = " +
               std::to_string(second.id)));
    auto r = Call("/recuse", {{"id", std::to_string(second.id)},
                              {"memberId", std::to_string(entity)},
                              {"kind", "merchant"},
                              {"reason", "亲属"}});
    ASSERT_TRUE(r["success"].get<bool>()) << last_body_;
    const std::string recusalHash = r["data"]["ProofHash"].get<std::string>();
    // Shows that everything passes before the change, so a failure afterwards is due to the change
    // alone.
    ASSERT_EQ(Verify(second.id, recusalHash)["Consistent"], true);

    const auto [check, expect] = c.change(first, second, recusalHash);
    auto v = Verify(check, expect);
    EXPECT_EQ(v["Consistent"], false);
    EXPECT_NE(v["Difference"].get<std::string>().find(c.difference), std::string::npos) << v.dump();
    if (c.headOnly) {
      // With the head moved as well, a plain re-check finds nothing wrong, while the recusal's
      // hash kept from before still fails. The two checks together show what a hash kept outside
      // the file adds.
      Exec(kHeadToNewest);
      EXPECT_EQ(Verify(check)["Consistent"], true) << last_body_;
      EXPECT_EQ(Verify(check, recusalHash)["Consistent"], false) << last_body_;
    }
    for (const char* table : {"draw_records", "draw_pools", "inspact_his", "inspact_groups",
                              "draw_chain_head", "Group_Merchant", "Group_Inspactor"}) {
      Exec(std::string("DELETE FROM \"") + table + "\"");
    }
    // SQLite keeps an AUTOINCREMENT counter when rows are deleted. The expected messages name
    // records by number, such as 1 and 3, so each case has to count from 1.
    Exec("DELETE FROM sqlite_sequence WHERE name = 'draw_records'");  // numbers from 1 again
  }
}

}  // namespace
