/*
 * Runs whole draws against a test database and checks what they return, store, log and leave on
 * disk. A test fills the registers and the counts in the settings first, then draws either through
 * the "/assign" route, which shows the JSON and the messages a client gets, or through
 * draw::DoAssign, which lets it choose the seed, the document writer and the work beside the
 * commit. Failure tests look for leftovers in the same database after the draw has returned.
 */
#include "draw/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "draw/test_registers.h"
#include "store/internal/fault_plan.h"
#include "store/record_json_text.h"
#include "log/log.h"
#include "testing/log_capture.h"
#include "testing/route_fixture.h"
#include "testing/u8path.h"

namespace {

using draw_testing::AddInspectors;
using draw_testing::AddMerchants;
using draw_testing::Counters;
using draw_testing::Scalar;
using draw_testing::SetCounts;
using draw_testing::StoredDrawRows;
using Json = nlohmann::ordered_json;

class DrawTest : public testing_support::RouteTest {
 protected:
  std::string LogText() { return log_.Text(); }
  testing_support::LogCapture log_;  // set before the service starts, reset after it stops
};

// Every drawn id of an answer, by kind.
struct Drawn {
  std::vector<uint64_t> leaders, inspectors, merchants;
};
// Repeats are kept in the vectors, so a caller can find a member drawn twice by comparing a
// vector's size with that of a set made from it.
Drawn DrawnIds(const Json& his) {
  Drawn d;
  for (const auto& g : his["Groups"]) {
    d.leaders.push_back(g["Leader"]["ID"].get<uint64_t>());
    for (const auto& i : g["Inspactors"]) d.inspectors.push_back(i["ID"].get<uint64_t>());
    for (const auto& m : g["Merchants"]) d.merchants.push_back(m["ID"].get<uint64_t>());
  }
  return d;
}

// The ids come out in group order, leader first, so two draws compare equal only when each member
// also has the same place. It needs the record of a successful draw: StoreGroups then has set
// Groups and both lists of each group, even when they are empty.
std::vector<uint64_t> DrawnIds(const store::DrawRecord& his) {
  std::vector<uint64_t> ids;
  for (const auto& g : *his.Groups) {
    ids.push_back(g.Leader.ID);
    for (const auto& i : *g.Inspectors) ids.push_back(i.ID);
    for (const auto& m : *g.Merchants) ids.push_back(m.ID);
  }
  return ids;
}

// The cases on pool sizes are one member short of what the counts need, for example 8 named
// entities for 3 groups of 3. That pins the exact limit, and the 30 unnamed entities in one of
// them would lift the pool over it if they counted.
TEST_F(DrawTest, RefusedDrawsStoreNothing) {
  struct Case {
    int leaders, workers, unnamedWorkers, merchants, unnamedMerchants;
    const char *g, *k, *m;
    const char* msg;
  } cases[] = {
      {3, 20, 0, 20, 0, "4", "1", "1", "抽取失败:组长人数不足，无法抽取"},  // G + 1 groups, G leaders
      {9, 5, 0, 20, 0, "3", "2", "1",
       "抽取失败:执法人员数量不足，无法抽取"},  // G*K - 1; leaders do not count
      {3, 20, 0, 8, 0, "3", "1", "3", "抽取失败:被抽检单位数量不足，无法抽取"},  // G*M - 1
      {3, 5, 1, 20, 0, "3", "2", "1", "抽取失败:执法人员数量不足，无法抽取"},  // an unnamed one is not usable
      {3, 20, 0, 8, 30, "3", "1", "3",
       "抽取失败:被抽检单位数量不足，无法抽取"},  // unnamed entities do not count
      {3, 20, 0, 20, 0, "1", "-2", "1", "抽取失败:每组执法人员数不能为负数，无法抽取"},
      {3, 20, 0, 20, 0, "1", "1", "-3", "抽取失败:每组被抽检单位数不能为负数，无法抽取"},
      // Settings that make no draw, as "/saveCfg" stores them.
      {3, 20, 0, 20, 0, "abc", "1", "1", "抽取失败:分组数量必须是大于0的整数"},
      {3, 20, 0, 20, 0, "0", "1", "1", "抽取失败:分组数量必须是大于0的整数"},
      {3, 20, 0, 20, 0, "-3", "1", "1", "抽取失败:分组数量必须是大于0的整数"},
      {3, 20, 0, 20, 0, "2.5", "1", "1", "抽取失败:分组数量必须是大于0的整数"},
      {3, 20, 0, 20, 0, "５", "1", "1", "抽取失败:分组数量必须是大于0的整数"},  // a full-width digit
      {3, 20, 0, 20, 0, "", "1", "1", "抽取失败:分组数量必须是大于0的整数"},
      {3, 20, 0, 20, 0, "1", "", "1", "抽取失败:每组执法人员数必须是不小于0的整数"},
      {3, 20, 0, 20, 0, "1", "1", "3x", "抽取失败:每组被抽检单位数必须是不小于0的整数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    // The registers are emptied so that the pool sizes are exactly those of the case. The draw
    // rows are not cleared: a draw stored by one case would also fail the row check of the cases
    // after it.
    draw_testing::Exec("DELETE FROM inspactors");
    draw_testing::Exec("DELETE FROM merchants");
    AddInspectors({c.leaders, true});
    AddInspectors({c.workers, false});
    AddInspectors({c.unnamedWorkers, false, false, true});
    AddMerchants({c.merchants});
    AddMerchants({c.unnamedMerchants, false, false, true});
    // The counts are passed as text, which lets a case store settings that are not numbers at all.
    SetCounts(c.g, c.k, c.m);
    auto j = Call("/assign", {{"t", "1"}});
    EXPECT_EQ(j["msg"], c.msg);
    EXPECT_FALSE(j["success"].get<bool>());
    EXPECT_TRUE(j["data"].is_null());
    EXPECT_EQ(StoredDrawRows(), 0);
    // SQL's sum over nothing but NULL is NULL; coalesce makes counters that were never set add up
    // to 0.
    EXPECT_EQ(Scalar("SELECT sum(coalesce(assign_count,0)) FROM inspactors") +
                  Scalar("SELECT sum(coalesce(assign_count,0)) FROM merchants"),
              0);
    // is_empty throws on a missing path, so exists has to be asked first; a refused draw may leave
    // no directory at all.
    EXPECT_TRUE(!std::filesystem::exists("doc") || std::filesystem::is_empty("doc"));
  }
}

// With K and M at 0 the two leaders are enough, though there are no other inspectors and no
// entities. The lists must be empty arrays and not null, which is why StoreGroups creates both
// before it fills them.
TEST_F(DrawTest, NoInspectorsOrEntitiesPerGroupGiveEmptyLists) {
  AddInspectors({2, true});
  SetCounts("2", "0", "0");
  auto j = Call("/assign");
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  ASSERT_EQ(j["data"]["Groups"].size(), 2u);
  for (const auto& g : j["data"]["Groups"]) {
    EXPECT_EQ(g["Inspactors"], Json::array());
    EXPECT_EQ(g["Merchants"], Json::array());
  }
}

// The draw takes 12 of 14 ordinary inspectors and 24 of 25 entities. With pools this tight,
// repeated picks or unusable members let into a pool are likely to show.
TEST_F(DrawTest, ASuccessfulDrawFormsDisjointGroupsOfUsableMembersAndRaisesTheirCounters) {
  const auto leaders = AddInspectors({4, true});
  const auto deletedLeaders = AddInspectors({3, true, true});
  const auto unnamedLeaders = AddInspectors({3, true, false, true});
  const auto workers = AddInspectors({14, false});
  AddInspectors({5, false, true});
  AddInspectors({5, false, false, true});
  const auto mcs = AddMerchants({25});
  AddMerchants({5, false, true});
  AddMerchants({5, false, false, true});
  SetCounts("4", "3", "6");  // exactly G leaders

  auto j = Call("/assign");
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  const Json& his = j["data"];
  EXPECT_EQ(his["Status"], 1);
  EXPECT_EQ(his["GroupCount"], 4);
  EXPECT_EQ(his["GpInspactorCount"], 3);
  EXPECT_EQ(his["GpMerchantCount"], 6);
  ASSERT_EQ(his["Groups"].size(), 4u);
  for (const auto& g : his["Groups"]) {
    EXPECT_EQ(g["HisID"], his["ID"]);
    EXPECT_EQ(g["LeaderID"], g["Leader"]["ID"]);
    EXPECT_EQ(g["InspactHis"]["ID"], his["ID"]);
    // The group's copy of the record is taken in StoreGroups, before the draw is finished and
    // before Groups is assigned. It therefore still has status 0 and no groups, while the outer
    // record has status 1.
    EXPECT_EQ(g["InspactHis"]["Status"], 0);
    EXPECT_TRUE(g["InspactHis"]["Groups"].is_null());
    EXPECT_EQ(g["Inspactors"].size(), 3u);
    EXPECT_EQ(g["Merchants"].size(), 6u);
    // The counter is already raised here because the members' records are read back by the same
    // step that raises them.
    EXPECT_EQ(g["Leader"]["AssignCount"], 1);
  }

  const Drawn d = DrawnIds(his);
  // Four groups need all four usable leaders, so equal sets show both that none was used twice and
  // that no deleted or unnamed leader took a place.
  EXPECT_EQ(std::set<uint64_t>(d.leaders.begin(), d.leaders.end()),
            std::set<uint64_t>(leaders.begin(), leaders.end()));
  const std::set<uint64_t> workerSet(workers.begin(), workers.end()), mcSet(mcs.begin(), mcs.end());
  // The ids of all groups are compared together, so a member shared by two groups fails this as
  // well as one repeated within a group.
  EXPECT_EQ(std::set<uint64_t>(d.inspectors.begin(), d.inspectors.end()).size(), d.inspectors.size());
  EXPECT_EQ(std::set<uint64_t>(d.merchants.begin(), d.merchants.end()).size(), d.merchants.size());
  for (uint64_t id : d.inspectors)
    EXPECT_TRUE(workerSet.count(id)) << id << " is not a usable ordinary inspector";
  for (uint64_t id : d.merchants) EXPECT_TRUE(mcSet.count(id)) << id << " is not a usable entity";

  // Leaders and ordinary inspectors share one table, so both kinds of picks are joined before its
  // counters are checked.
  std::set<uint64_t> drawnPersons(d.leaders.begin(), d.leaders.end());
  drawnPersons.insert(d.inspectors.begin(), d.inspectors.end());
  // count gives 1 or 0 here, so a drawn person must stand at exactly 1 and the others at 0.
  for (const auto& [id, n] : Counters("inspactors"))
    EXPECT_EQ(n, drawnPersons.count(id)) << "inspector " << id;
  const std::set<uint64_t> drawnMcs(d.merchants.begin(), d.merchants.end());
  for (const auto& [id, n] : Counters("merchants")) EXPECT_EQ(n, drawnMcs.count(id)) << "entity " << id;

  // The slash at the end matters: WriteDocument joins DocPath and DocName without adding a
  // separator.
  EXPECT_EQ(his["DocPath"], "doc/");
  EXPECT_TRUE(std::filesystem::exists(testing_support::U8Path("doc/" + his["DocName"].get<std::string>())))
      << his["DocName"];
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM inspact_his WHERE status = 1 AND doc_path = 'doc/' AND doc_name = '" +
             his["DocName"].get<std::string>() + "'"),
      1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM inspact_groups WHERE his_id = " + his["ID"].dump()), 4);
  // 4 groups of 3 make 12 rows; a leader is not among the group's inspectors, or there would be
  // 16. The entities make 4 * 6 = 24.
  EXPECT_EQ(Scalar("SELECT count(*) FROM Group_Inspactor"), 12);
  EXPECT_EQ(Scalar("SELECT count(*) FROM Group_Merchant"), 24);
  // The leader count is that of the usable pool; with the deleted and unnamed leaders it would be
  // 10. The line for group 4 shows that the loop reached the last group.
  const std::string log = LogText();
  for (const char* line :
       {"Leader count 4", "Start Extract,GroupCount=4,InspectorsPerGroup=3,GpMerchantCount=6",
        "Init Data ...", "Before extract len(Groups)=4", "第4组", "Extract Finish!", "Save Result"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// The draws follow each other at once, so names built from the time to the second alone would
// collide. The single leader can be drawn every time, as a draw does not use members up for the
// next one.
TEST_F(DrawTest, DrawsInTheSameSecondKeepTheirOwnDocuments) {
  AddInspectors({1, true});
  SetCounts("1", "0", "0");
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto j = Call("/assign");
    ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
    names.insert(j["data"]["DocName"].get<std::string>());
  }
  EXPECT_EQ(names.size(), 3u);
  for (const auto& n : names) EXPECT_TRUE(std::filesystem::exists(testing_support::U8Path("doc/" + n))) << n;
}

TEST_F(DrawTest, MembersBeyondTheFirstThousandAreDrawn) {
  AddInspectors({60, true});
  AddInspectors({300, false});
  const auto mcs = AddMerchants({1500});
  SetCounts("60", "4", "20");  // 240 inspectors and 1200 entities: more than any first page
  auto j = Call("/assign");
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  const Drawn d = DrawnIds(j["data"]);
  EXPECT_EQ(d.inspectors.size(), 240u);
  EXPECT_EQ(d.merchants.size(), 1200u);
  // This does not depend on luck: of 1200 different entities at most 1000 can be among the first
  // 1000, so at least 200 must come from beyond them.
  EXPECT_GT(*std::max_element(d.merchants.begin(), d.merchants.end()), mcs[999]);
}

TEST_F(DrawTest, TheSameSeedGivesTheSameDraw) {
  AddInspectors({10, true});
  AddInspectors({40, false});
  AddMerchants({80});
  SetCounts("5", "3", "4");
  std::vector<uint64_t> draws[3];
  // The braces set the first byte and leave the other 31 at zero, so the third seed differs from
  // the others in one byte.
  const draw::Seed seeds[3] = {{7}, {7}, {8}};
  for (int i = 0; i < 3; ++i) {
    auto his = draw::DoAssign({&seeds[i], [](store::DrawRecord&) { return base::Status::Ok(); }});
    ASSERT_TRUE(his.ok()) << his.error();
    draws[i] = DrawnIds(*his);
  }
  // The first draw raised the counters of its members before the second ran, so equal picks also
  // show that the counters have no influence on them.
  EXPECT_EQ(draws[0], draws[1]);
  EXPECT_NE(draws[0], draws[2]);
}

// The writer runs after the draw's row, groups and proof record have been written inside the
// transaction. Finding no rows afterwards therefore shows that the rollback took them back.
TEST_F(DrawTest, AFailedDocumentFailsTheDraw) {
  AddInspectors({1, true});
  SetCounts("1", "0", "0");
  auto his = draw::DoAssign({nullptr, [](store::DrawRecord& h) {
                               // The names are filled in although no file is written.
                               // WriteDocument must not take them as a document of this draw,
                               // since they may belong to another one.
                               h.DocPath = "doc/";
                               h.DocName = "x.docx";
                               return base::Status(base::Err("disk full"));
                             }});
  ASSERT_FALSE(his.ok());
  EXPECT_EQ(his.error(), std::string(draw::kDocFailed) + "（disk full）");
  EXPECT_EQ(StoredDrawRows(), 0);
  EXPECT_NE(LogText().find("生成抽检结果出错：disk full"), std::string::npos);
}

// The store fails at each step of a draw in turn: the draw reports it, and
// neither rows, raised counters, a proof record nor the document are left.
TEST_F(DrawTest, AStoreFailureAtAnyStepLeavesNothing) {
  AddInspectors({2, true});
  AddInspectors({4, false});
  AddMerchants({4});
  SetCounts("2", "1", "1");
  const std::string file = "drawn.docx";
  // Each step gets a fault plan and a draw of its own, so the order of the list has no effect.
  // Faults up to the proof record's inserts stop the draw before the writer is called; at COMMIT
  // the document already exists and has to be removed again.
  for (const char* step : {"BEGIN", "READ configs", "READ inspactors", "READ merchants", "INSERT inspact_his",
                           "UPDATE inspactors", "UPDATE merchants", "INSERT inspact_groups",
                           "INSERT Group_Inspactor", "INSERT Group_Merchant", "INSERT draw_records",
                           "INSERT draw_pools", "UPDATE inspact_his", "COMMIT"}) {
    SCOPED_TRACE(step);
    // Declared outside the block so that it outlives the plan: the checks below query the same
    // database and must run without the fault.
    base::Result<store::DrawRecord> his = base::Err("not run");
    {
      store::FaultPlan plan({step});
      his = draw::DoAssign({nullptr, [&](store::DrawRecord& h) {
                              h.DocPath = "./";
                              h.DocName = file;
                              // The stream is a temporary, so the file is closed at the end of
                              // this statement, before the draw goes on.
                              std::ofstream(file) << "document";
                              return base::Status::Ok();
                            }});
      // Shows that the fault was really met, so the failure checked below is not put down to a
      // step that the draw never reached.
      EXPECT_GT(plan.hits(), 0);
    }
    ASSERT_FALSE(his.ok());
    // rfind with position 0 tests for a prefix; the cause follows in brackets.
    EXPECT_EQ(his.error().rfind("数据库操作失败，本次抽取未保存", 0), 0u) << his.error();
    EXPECT_NE(his.error().find("[fault: "), std::string::npos) << his.error();
    // StoreFailure builds a new error around the cause and must carry its kind over.
    EXPECT_EQ(his.kind(), base::ErrorKind::kBusy);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(StoredDrawRows(), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM draw_records") + Scalar("SELECT count(*) FROM draw_pools"), 0);
    EXPECT_EQ(Scalar("SELECT sum(assign_count) FROM inspactors") +
                  Scalar("SELECT sum(assign_count) FROM merchants"),
              0);
  }
  // The route says the same.
  {
    store::FaultPlan plan({"COMMIT"});
    auto j = Call("/assign");
    EXPECT_EQ(j["msg"].get<std::string>().rfind("抽取失败:数据库操作失败，本次抽取未保存", 0), 0u)
        << j["msg"];
  }
  EXPECT_EQ(StoredDrawRows(), 0);
}

// The caller's work alongside the commit sees the draw as it is returned; it
// runs only for a draw that reached its commit, and a commit that fails still
// fails the draw.
TEST_F(DrawTest, WorkAlongsideTheCommitSeesTheFinishedDraw) {
  AddInspectors({2, true});
  AddInspectors({4, false});
  AddMerchants({4});
  SetCounts("2", "1", "1");
  const struct {
    const char* fault;  // nullptr: none
    // The thread is started just before Commit is called, so the work runs once even when the
    // commit then fails. A fault in draw_records ends RunDraw with an error, and the thread is
    // never started.
    int calls;
    bool ok;
  } cases[] = {
      {nullptr, 1, true},
      {"COMMIT", 1, false},
      {"INSERT draw_records", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no fault");
    // A plain int is enough although another thread raises it: DoAssign joins that thread before
    // it returns, so the checks below read it afterwards.
    int calls = 0;
    std::string seen;
    draw::AssignOptions options;
    options.genDoc = [](store::DrawRecord&) { return base::Status::Ok(); };
    options.whileCommitting = [&](const store::DrawRecord& h) {
      ++calls;
      // The record is turned into text during the call, as the reference is to a local of
      // DoAssign. Comparing the text with the returned record later would reveal a change made
      // after the work began.
      seen = store::DrawJsonText(h);
    };
    std::optional<store::FaultPlan> plan;
    if (c.fault) plan.emplace(std::vector<std::string>{c.fault});
    auto his = draw::DoAssign(options);
    // Ends the fault before the next case and before the final row count.
    plan.reset();
    EXPECT_EQ(calls, c.calls);
    ASSERT_EQ(his.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(his->Status, 1);
      EXPECT_EQ(seen, store::DrawJsonText(*his));
    }
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM inspact_his"), 1);  // the draw without a fault only
}

// The four draws start together but take turns on the mutex in DoAssign. Different draws may pick
// the same members, so the test compares sums of counters and not sets of ids.
TEST_F(DrawTest, ConcurrentDrawsAllCompleteAndCountEveryPick) {
  AddInspectors({6, true});
  AddInspectors({30, false});
  AddMerchants({30});
  SetCounts("3", "2", "2");
  std::vector<std::thread> threads;
  // Atomic because the threads may raise it at the same moment, after their draws have released
  // the lock.
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (draw::DoAssign({nullptr, [](store::DrawRecord&) { return base::Status::Ok(); }}).ok()) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
  // 4 draws of 3 groups with 1 leader and 2 inspectors each make 36 picks, and the entities make
  // 24. If two draws overwrote each other's counters, the sums would be lower.
  EXPECT_EQ(Scalar("SELECT sum(assign_count) FROM inspactors"), 4 * 3 * 3);
  EXPECT_EQ(Scalar("SELECT sum(assign_count) FROM merchants"), 4 * 3 * 2);
  EXPECT_EQ(Scalar("SELECT count(*) FROM inspact_his WHERE status = 1"), 4);
}

}  // namespace
