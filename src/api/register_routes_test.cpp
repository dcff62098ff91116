// The register routes against the store: deletes of many rows at once, writes
// that fail, a database that cannot be opened, edits that clear fields.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <string>
#include <vector>

#include "store/internal/db.h"
#include "store/internal/fault_plan.h"
#include "store/inspectors.h"
#include "store/merchants.h"
#include "testing/route_fixture.h"

namespace {

class RegisterRoutes : public testing_support::RouteTest {};

// Fills the inspector register with `n` live rows in one statement.
void FillInspectors(int n) {
  auto db = store::OpenDb();
  // A failed ASSERT here returns from this helper only; the calling test goes on with an unfilled
  // table and then fails at its own counts.
  ASSERT_TRUE(db.ok());
  (*db)->exec(std::string("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<") +
              std::to_string(n) +
              ") INSERT INTO inspactors"
              "(created_at,updated_at,name,dept,is_leader,assign_count) "
              "SELECT '2020-01-01 00:00:00+08:00','2020-01-01 00:00:00+08:00','n'||i,'d',0,0 FROM k");
}

// Counts the rows not soft-deleted. The table's name is joined into the SQL because a host
// parameter cannot stand for a name; the callers pass literals.
int64_t LiveRows(const char* table) {
  auto db = store::OpenDb();
  return (*db)
      ->execAndGet(std::string("SELECT count(*) FROM ") + table + " WHERE deleted_at IS NULL")
      .getInt64();
}

TEST_F(RegisterRoutes, DeletingTensOfThousandsOfIdentitiesAtOnce) {
  // The deletes below take the new rows' ids to be 1 to 40000, so the table must be empty before
  // this fill.
  FillInspectors(40000);
  std::string ids;
  // The odd ids 1, 3, … 39999 make 20,000 identities. The comma after the last one must not add
  // another, as the count expected below is exactly 20000.
  for (int i = 1; i <= 40000; i += 2) ids += std::to_string(i) + ",";  // 20,000 commas, one trailing
  // The installed HTTP library caps query strings and urlencoded bodies at
  // 8 KiB; a multipart body carries a list of any length.
  auto r = PostMultipart("/delIns", {{"id", ids, "", ""}});
  ASSERT_TRUE(r);
  auto j = nlohmann::json::parse(r->body);
  EXPECT_EQ(j["msg"], "删除成功");
  // DeleteIds answers the number of identities it parsed, not of rows it deleted, so the rows left
  // are counted as well.
  EXPECT_EQ(j["data"], 20000);
  EXPECT_EQ(LiveRows("inspactors"), 20000);

  // The store call alone, beyond SQLite's limit on host parameters.
  std::vector<uint64_t> all;
  // Half of these identities were deleted by the request above: naming them again must not make
  // the call fail.
  for (uint64_t i = 1; i <= 40000; ++i) all.push_back(i);
  ASSERT_TRUE(store::DeleteInspectors(all).ok());
  EXPECT_EQ(LiveRows("inspactors"), 0);
}

TEST_F(RegisterRoutes, WritesThatCannotRunAnswerTheirFailure) {
  // Both records are stored before the faults begin, so the edits and deletes below name rows that
  // exist, and there is something to compare once the faults are over.
  ASSERT_TRUE(store::AddInspector([] {
                store::Inspector i;
                i.ID = 1;
                i.Name = "甲";
                i.Dept = "所";
                return i;
              }())
                  .ok());
  ASSERT_TRUE(store::AddMerchant([] {
                store::Merchant m;
                m.ID = 1;
                m.Name = "店";
                return m;
              }())
                  .ok());
  struct Case {
    const char* path;
    testing_support::Params params;
    const char* msg;
  } cases[] = {
      {"/addInspactor", {{"inspactor", R"({"Name":"乙","Dept":"所"})"}}, "保存失败"},
      {"/editInspactor", {{"inspactor", R"({"ID":1,"Name":"乙","Dept":"所"})"}}, "保存失败"},
      {"/delIns", {{"id", "1"}}, "删除失败"},
      {"/clearIns", {}, "清除失败"},
      {"/allInspector", {}, "获取失败"},
      {"/leaders", {}, "获取失败"},
      {"/addMerchant", {{"merchant", R"({"Name":"乙店"})"}}, "保存失败"},
      {"/editMerchant", {{"merchant", R"({"ID":1,"Name":"乙店"})"}}, "保存失败"},
      {"/delMc", {{"id", "1"}}, "删除失败"},
      {"/clearMc", {}, "清除失败"},
      {"/allMc", {}, "获取失败"},
  };
  // Every statement fails as when another connection held the file past the
  // busy timeout; the requests run side by side.
  auto plan = std::make_unique<store::FaultPlan>(std::vector<std::string>{"*"});
  // The requests run while `plan` is alive, and the answers are collected before anything is
  // checked.
  std::vector<std::future<std::string>> answers;
  for (const auto& c : cases) {
    // `c` refers to an element of `cases`, which outlives the threads because each future is
    // waited for below. The port is copied on this thread, and each request has a client of its
    // own rather than sharing one connection.
    answers.push_back(std::async(std::launch::async, [&, port = server_->port()] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(60);
      const testing_support::Params sent = Headers();
      auto r = cli.Get(c.path, c.params, httplib::Headers(sent.begin(), sent.end()));
      return r ? r->body : std::string("(no answer)");
    }));
  }
  std::vector<std::string> bodies;
  for (auto& a : answers) bodies.push_back(a.get());
  // The faults end only after get() has returned for the last request. Lifting them earlier would
  // let a late write succeed, and the checks below would then see a changed register.
  plan.reset();
  for (size_t i = 0; i < bodies.size(); ++i) {
    // The whole body is compared as text, so the order of the keys, the "code" of 0 on a failure
    // and the zeroed "pagger" are fixed here too, not just the message.
    EXPECT_EQ(
        bodies[i],
        std::string(R"({"msg":")") + cases[i].msg +
            R"(","code":0,"success":false,"data":null,"pagger":{"total":0,"pageSize":0,"currentPage":0}})")
        << cases[i].path;
  }
  // One live row in each register means that the failed adds stored nothing and the failed deletes
  // and clears removed nothing; the name still being 甲 means that the failed edit changed nothing.
  EXPECT_EQ(LiveRows("inspactors"), 1);
  EXPECT_EQ(LiveRows("merchants"), 1);
  EXPECT_EQ(store::GetLeaders()->size(), 0u);
  auto db = store::OpenDb();
  EXPECT_EQ((*db)->execAndGet("SELECT name FROM inspactors WHERE id=1").getString(), "甲");
}

TEST_F(RegisterRoutes, AnUnopenableDatabaseFailsTheRequestAndServingGoesOn) {
  // SQLite creates a missing file when asked to, but not a missing directory, so a path inside one
  // makes every open fail.
  store::SetDatabasePath("no-such-dir/core.dll");
  const std::pair<const char*, testing_support::Params> calls[] = {
      {"/allInspector", {}},
      {"/leaders", {}},
      {"/addInspactor", {{"inspactor", R"({"Name":"乙","Dept":"所"})"}}},
      {"/editInspactor", {{"inspactor", R"({"ID":1,"Name":"乙","Dept":"所"})"}}},
      {"/delIns", {{"id", "1"}}},
      {"/clearIns", {}},
      {"/allMc", {}},
      {"/addMerchant", {{"merchant", R"({"Name":"乙店"})"}}},
      {"/editMerchant", {{"merchant", R"({"ID":1,"Name":"乙店"})"}}},
      {"/delMc", {{"id", "1"}}},
      {"/clearMc", {}},
  };
  for (const auto& [path, params] : calls) {
    auto j = Call(path, params);
    // All the routes give the same connection message here, whereas in the test above each one
    // answers with its own failure text.
    EXPECT_EQ(j["msg"], "数据库连接失败") << path;
    EXPECT_FALSE(j["success"].get<bool>()) << path;
  }
  // The path is put back while the server keeps running: the add must now succeed, and the total
  // of 1 counts that add alone.
  store::SetDatabasePath("core.dll");
  auto j = Call("/addInspactor", {{"inspactor", R"({"Name":"乙","Dept":"所"})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  EXPECT_EQ(Call("/allInspector")["pagger"]["total"], 1);
}

// An edit's "clear" names the text fields to write as empty; without it the
// partial update keeps what an empty field would have erased.
TEST_F(RegisterRoutes, EditClearsTheTextFieldsItNames) {
  // This connection stays open through the test and reads the stored row after each edit made
  // through the server.
  auto db = store::OpenDb();
  ASSERT_TRUE(db.ok());
  (*db)->exec(
      "INSERT INTO inspactors (name, dept, phone, \"rank\", is_leader, assign_count) "
      "VALUES ('甲', '所', '555', '科长', 1, 2)");
  (*db)->exec(
      "INSERT INTO merchants (name, phone, address, legal_person, assign_count) "
      "VALUES ('店', '666', '北街', '王', 3)");
  const std::string ins = R"({"ID":1,"Name":"甲","Dept":"所","Phone":"","Rank":"","IsLeader":true})";
  const std::string mc = R"({"ID":1,"Name":"店","Phone":"","Address":"","LegalPerson":""})";
  // In SQLite a NULL joined with || makes the whole text NULL, so these rows match only if a
  // cleared field is stored as empty text and not as NULL.
  const std::string insRow =
      "SELECT name||'|'||dept||'|'||phone||'|'||\"rank\"||'|'||is_leader||'|'||assign_count FROM inspactors";
  const std::string mcRow =
      "SELECT name||'|'||phone||'|'||address||'|'||legal_person||'|'||assign_count FROM merchants";
  // The cases run in order on the same two rows, and each expected row builds on the edits before
  // it: Phone is 555 at first, empty from the second case on, and 777 once a value is sent. Moving
  // or adding a case changes what the later ones must expect.
  struct Case {
    const char* path;
    const char* param;
    std::string record;
    const char* clear;  // nullptr: no parameter
    const char* msg;
    const std::string* query;
    const char* row;  // the stored row afterwards
  } cases[] = {
      {"/editInspactor", "inspactor", ins, nullptr, "保存成功", &insRow, "甲|所|555|科长|1|2"},  // as before
      {"/editInspactor", "inspactor", ins, "Phone", "保存成功", &insRow, "甲|所||科长|1|2"},
      {"/editInspactor", "inspactor", ins, " rank ,", "保存成功", &insRow,
       "甲|所|||1|2"},  // any case, blanks
      {"/editInspactor", "inspactor", ins, "AssignCount", "获取提交数据失败", &insRow,
       "甲|所|||1|2"},  // no text
      {"/editInspactor", "inspactor", ins, "Phone,Nope", "获取提交数据失败", &insRow, "甲|所|||1|2"},
      {"/editInspactor", "inspactor", R"({"ID":1,"Name":"甲","Dept":"所","Phone":"777","IsLeader":true})",
       "Phone", "保存成功", &insRow, "甲|所|777||1|2"},  // a value sent wins
      {"/editMerchant", "merchant", mc, "", "保存成功", &mcRow, "店|666|北街|王|3"},
      {"/editMerchant", "merchant", mc, "ID", "获取提交数据失败", &mcRow, "店|666|北街|王|3"},
      {"/editMerchant", "merchant", mc, "Rank", "获取提交数据失败", &mcRow,
       "店|666|北街|王|3"},  // the other record's
      {"/editMerchant", "merchant", mc, "Phone,Address,LegalPerson", "保存成功", &mcRow, "店||||3"},
      {"/editMerchant", "merchant", R"({"ID":9,"Name":"店"})", "Phone", "获取提交数据失败", &mcRow,
       "店||||3"},
  };
  for (const auto& c : cases) {
    testing_support::Params params{{c.param, c.record}};
    // A null `clear` sends no parameter at all, while "" sends an empty one; neither clears
    // anything.
    if (c.clear) params.emplace("clear", c.clear);
    auto j = Call(c.path, params);
    const std::string trace = std::string(c.path) + " clear=" + (c.clear ? c.clear : "(none)");
    EXPECT_EQ(j["msg"], c.msg) << trace;
    // The row is compared after refused edits too, which must leave it as it was. Its last column
    // is the draw count, which no record here sends and no edit may reset.
    EXPECT_EQ((*db)->execAndGet(*c.query).getString(), c.row) << trace;
  }
}

}  // namespace
