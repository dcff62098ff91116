// What requests and failures must not do to the stored data: identities the
// database did not give, a draw naming a document it did not write, a failed
// statement told as an unopenable file, and dates written by older versions.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "draw/test_registers.h"
#include "platform/clock.h"
#include "store/internal/fault_plan.h"
#include "testing/route_fixture.h"

namespace {

using draw_testing::AddInspectors;
using draw_testing::Exec;
using draw_testing::Scalar;
using draw_testing::SetCounts;
using draw_testing::StoredDrawRows;

// Adds parallel requests to the route fixture, for cases in which several handlers must be at work
// while the store is in the same state.
class StoredData : public testing_support::RouteTest {
 protected:
  // The bodies of GET requests sent side by side, in the order given.
  std::vector<std::string> CallTogether(
      const std::vector<std::pair<std::string, testing_support::Params>>& calls) {
    // Each call runs on its own thread with its own client. The threads hold references into
    // `calls`, which stays alive because every future is waited for before the function returns.
    std::vector<std::future<std::string>> answers;
    for (const auto& [path, params] : calls) {
      answers.push_back(std::async(std::launch::async, [&, port = server_->port()] {
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(60);
        const testing_support::Params sent = Headers();
        auto r = cli.Get(path, params, httplib::Headers(sent.begin(), sent.end()));
        return r ? r->body : std::string("(no answer)");
      }));
    }
    std::vector<std::string> bodies;
    // Collecting in list order keeps bodies[i] the answer to calls[i], whichever request finishes
    // first.
    for (auto& a : answers) bodies.push_back(a.get());
    return bodies;
  }
};

// Parses without throwing. A body that is not JSON, such as "(no answer)", is returned whole, so
// the failed comparison shows what came back.
std::string Msg(const std::string& body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  return j.is_discarded() ? body : j["msg"].get<std::string>();
}

// The JSON form of local midnight of 2019-03-05 on this machine.
std::string LocalMidnightJson() {
  const int64_t wall = 1551744000;  // 2019-03-05T00:00:00 read as UTC
  // The offset depends on the moment it is asked for, so it is taken twice: first with the wall
  // time read as UTC, then at the moment corrected by that result. At UTC+8 the second question is
  // about 2019-03-04T16:00:00Z, which is local midnight of the 5th.
  const int32_t offset = platform::LocalUtcOffset(wall - platform::LocalUtcOffset(wall));
  if (offset == 0) return "2019-03-05T00:00:00Z";
  // The sign is printed apart from the digits, so the division works on the magnitude: -12600
  // gives 12600, that is 3 hours and 1800 seconds, printed as "-03:30".
  const int32_t a = offset < 0 ? -offset : offset;
  return fmt::format("2019-03-05T00:00:00{}{:02}:{:02}", offset < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
}

// The cases run in order on one fixture, and rows left by one are still there for the next. The
// total of 2 in the first case therefore needs a table without earlier merchants, and the last
// case looks its row up by name.
TEST_F(StoredData, FaultsThatMustNotReachTheStore) {
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"an add carrying the largest identity leaves the table able to take "
       "more",
       [&] {
         // This is 2^63 - 1, the largest signed 64-bit value. Were it stored, no higher identity
         // would be left for the next row, hence the second add and the bound on max(id).
         EXPECT_EQ(Call("/addMerchant", {{"merchant", R"({"ID":9223372036854775807,"Name":"甲店"})"}})["msg"],
                   "保存成功");
         EXPECT_EQ(Call("/addMerchant", {{"merchant", R"({"Name":"乙店"})"}})["msg"], "保存成功");
         EXPECT_LT(Scalar("SELECT max(id) FROM merchants"), 1000);
         EXPECT_EQ(Call("/allMc")["pagger"]["total"], 2);
       }},
      {"an identity beyond 63 bits is not stored, as a negative one or at all",
       [&] {
         // This is 2^64 - 1, which turns into -1 when forced into a signed 64-bit integer. The
         // first query looks for that and for any huge value; the second shows that the row itself
         // was still added.
         EXPECT_EQ(Call("/addInspactor",
                        {{"inspactor", R"({"ID":18446744073709551615,"Name":"丙","Dept":"所"})"}})["msg"],
                   "保存成功");
         EXPECT_EQ(Scalar("SELECT count(*) FROM inspactors WHERE id <= 0 OR id > 1000"), 0);
         EXPECT_EQ(Scalar("SELECT count(*) FROM inspactors WHERE name = '丙'"), 1);
       }},
      {"a draw whose document is not written fails whole and leaves the other "
       "draw's file",
       [&] {
         std::filesystem::create_directory("doc");
         std::ofstream("doc/earlier.docx") << "the earlier draw";
         AddInspectors({1, true});
         SetCounts("1", "0", "0");
         // The callback puts the name of an existing file into the record and then fails. A
         // cleanup that went by the record's name would delete the earlier draw's document, which
         // the last check here would notice.
         auto his = draw::DoAssign({nullptr, [](store::DrawRecord& h) {
                                      h.DocPath = "doc/";
                                      h.DocName = "earlier.docx";  // the name that was taken this second
                                      return base::Status(base::Err("disk full"));
                                    }});
         ASSERT_FALSE(his.ok());
         EXPECT_EQ(his.error(), std::string(draw::kDocFailed) + "（disk full）");
         EXPECT_EQ(StoredDrawRows(), 0);
         std::stringstream kept;
         kept << std::ifstream("doc/earlier.docx").rdbuf();
         EXPECT_EQ(kept.str(), "the earlier draw");
       }},
      {"a store whose statements fail (as under a lock held past the busy "
       "timeout) is the route's own failure, not the connection's",
       [&] {
         // The plan makes statements fail while it exists. It is dropped once all three answers
         // are in, so that the following cases get a working store.
         auto plan = std::make_unique<store::FaultPlan>(std::vector<std::string>{"*"});
         const auto bodies = CallTogether({{"/allHis", {}}, {"/showHis", {{"id", "1"}}}, {"/assign", {}}});
         plan.reset();
         EXPECT_EQ(Msg(bodies[0]), "获取失败");
         EXPECT_EQ(Msg(bodies[1]), "获取失败");
         // rfind from position 0 can match only at the start, so this tests a prefix; the cause
         // that follows the bracket is left open, except that it must not speak of connecting.
         EXPECT_EQ(Msg(bodies[2]).rfind("抽取失败:数据库操作失败，本次抽取未保存（", 0), 0u) << bodies[2];
         EXPECT_EQ(Msg(bodies[2]).find("connect"), std::string::npos) << bodies[2];
       }},
      {"a file that cannot be opened is told as such by the draw too",
       [&] {
         // The directory does not exist, so the file cannot be opened. The path is a global
         // setting and is put back below for the case that follows.
         store::SetDatabasePath("no-such-dir/core.dll");
         EXPECT_EQ(Call("/assign")["msg"], "抽取失败:数据库连接失败");
         EXPECT_EQ(Call("/allHis")["msg"], "数据库连接失败");
         EXPECT_EQ(Call("/showHis", {{"id", "1"}})["msg"], "数据库连接失败");
         store::SetDatabasePath("core.dll");
       }},
      {"a date stored without its time reads as that day's local midnight",
       [&] {
         // Written by SQL directly, because the row needs a bare date without a time in both
         // columns.
         Exec(
             "INSERT INTO merchants (created_at, updated_at, name) VALUES "
             "('2019-03-05', '2019-03-05', '旧店')");
         auto j = Call("/allMc", {{"name", "旧店"}});
         // Asserted, not just expected, because the lines below index the first element.
         ASSERT_EQ(j["data"].size(), 1u) << last_body_;
         EXPECT_EQ(j["data"][0]["CreatedAt"], LocalMidnightJson());
         EXPECT_EQ(j["data"][0]["UpdatedAt"], LocalMidnightJson());
       }},
  };
  // An ASSERT that fails inside a lambda leaves only that lambda, so the remaining cases still
  // run; the trace names the case in each failure message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

}  // namespace
