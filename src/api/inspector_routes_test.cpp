/*
 * Sends requests to the inspector routes and compares the answers, the stored rows and the log
 * with fixed expectations. Rows are seeded straight through the store with Ins and Add, then
 * requests go through Call, which also leaves the raw body in last_body_ for tests that compare
 * bytes. Results are read back through Stored, or through SQL where deleted rows must be seen.
 * Expected identities are written as plain numbers, so the tests rely on starting with an empty
 * table whose first row gets 1.
 */
#include "store/inspectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/internal/db.h"
#include "store/record_json.h"
#include "store/internal/repo.h"
#include "testing/log_capture.h"
#include "testing/route_fixture.h"

namespace {

using store::Inspector;
using testing_support::RouteTest;

// Dept has the same non-empty value in each row, so tests tell rows apart by name, phone, flag or
// identity.
Inspector Ins(const std::string& name, const std::string& phone = "", bool leader = false) {
  Inspector i;
  i.Name = name;
  i.Phone = phone;
  i.Dept = "市场监管所";
  i.IsLeader = leader;
  return i;
}

// Inserts through the store rather than the route, which skips the handler's field check and lets
// a test choose times and counts. Insert writes the new identity into the record it is given,
// hence the local copy of the const argument.
uint64_t Add(const Inspector& ins) {
  auto db = store::OpenDb();
  Inspector copy = ins;
  EXPECT_TRUE(store::Insert(**db, copy).ok());
  return copy.ID;
}

// Keeps the order of the answer, so comparing the result with a list checks the sorting as well as
// the membership.
std::vector<uint64_t> Ids(const nlohmann::ordered_json& data) {
  std::vector<uint64_t> out;
  for (const auto& r : data) out.push_back(r["ID"].get<uint64_t>());
  return out;
}

// Both ends are included: Range(21, 25) holds five identities.
std::vector<uint64_t> Range(uint64_t first, uint64_t last) {
  std::vector<uint64_t> out;
  for (uint64_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

// An identity without a live row gives a record whose ID is 0, which the tests use as the sign of
// absence.
Inspector Stored(uint64_t id) {
  auto db = store::OpenDb();
  return *store::First<Inspector>(**db, store::Eq("id", static_cast<int64_t>(id)));
}

class InspectorRoutes : public RouteTest {};

// Each case sends one paging text against the same 25 rows. In the case with the largest 64-bit
// page number, the size is cut to 1,000, and page times size no longer fits in 64 bits; an empty
// page is expected, so an offset that wrapped round to a valid row would show up here.
TEST_F(InspectorRoutes, PagesFollowThePagingRule) {
  for (int i = 1; i <= 25; ++i) Add(Ins("人员" + std::to_string(i)));
  struct Case {
    const char* pager;  // nullptr: no "pagger" parameter
    std::vector<uint64_t> ids;
    // The values the answer reports after correction, not the ones sent: a size of -4 is reported
    // as 10.
    int64_t pageSize, currentPage;
  } cases[] = {
      {R"({"currentPage":3,"pageSize":10})", Range(21, 25), 10, 3},  // last, partial page
      {R"({"currentPage":2,"pageSize":0})", Range(11, 20), 10, 2},   // size 0 means 10
      {R"({"currentPage":2,"pageSize":-4})", Range(11, 20), 10, 2},  // negative size means 10
      {R"({"currentPage":0,"pageSize":5})", Range(1, 5), 5, 1},      // page 0 answered as 1
      {R"({"currentPage":-7,"pageSize":5})", Range(1, 5), 5, 1},     // negative page answered as 1
      {R"({"currentPage":4,"pageSize":10})", {}, 10, 4},             // past the end: empty, true total
      {R"({"CURRENTPAGE":2,"pagesize":7,"total":999})", Range(8, 14), 7, 2},  // any case; total not read
      {R"({"currentPage":1,"pageSize":1000000000})", Range(1, 25), 1000, 1},  // at most 1,000 a page
      {R"({"currentPage":9223372036854775807,"pageSize":1000000000})", {}, 1000, 9223372036854775807},
      {nullptr, Range(1, 10), 10, 1},                   // missing
      {"", Range(1, 10), 10, 1},                        // empty
      {"{page:2", Range(1, 10), 10, 1},                 // not JSON
      {R"({"currentPage":"2"})", Range(1, 10), 10, 1},  // wrong type
  };
  // A null pager leaves the parameter out altogether, which is a different case from sending it
  // empty. The total must be 25 in each case, including the page past the end and the request that
  // sends its own total of 999.
  for (const auto& c : cases) {
    testing_support::Params params{{"t", "1"}};
    if (c.pager) params.emplace("pagger", c.pager);
    auto j = Call("/allInspector", params);
    SCOPED_TRACE(c.pager ? c.pager : "(missing)");
    EXPECT_EQ(j["msg"], "获取成功");
    EXPECT_TRUE(j["success"].get<bool>());
    EXPECT_EQ(Ids(j["data"]), c.ids);
    EXPECT_EQ(j["pagger"]["total"], 25);
    EXPECT_EQ(j["pagger"]["pageSize"], c.pageSize);
    EXPECT_EQ(j["pagger"]["currentPage"], c.currentPage);
  }
}

TEST_F(InspectorRoutes, ListAnswerBytesAreExact) {
  const auto t = *base::DateTime::FromRfc3339("2019-03-05T14:07:09.25+08:00");
  for (int i = 1; i <= 25; ++i) {
    Inspector ins = Ins("张<" + std::to_string(i) + ">", "555");
    // Fixed times make the expected text predictable; the insert must keep them instead of
    // stamping the current time.
    ins.CreatedAt = ins.UpdatedAt = t;
    ins.Number = "A" + std::to_string(i);
    // Row 22 lies on the requested page, so the expected text holds both values of the flag.
    ins.IsLeader = i == 22;
    ins.AssignCount = i;
    Add(ins);
  }
  // The parsed answer is dropped; only last_body_ is compared.
  Call("/allInspector", {{"pagger", R"({"currentPage":3,"pageSize":10})"}});
  std::string want = R"({"msg":"获取成功","code":0,"success":true,"data":[)";
  // Page 3 at ten a page starts after 20 rows, so the 25 rows leave 21 to 25.
  for (int i = 21; i <= 25; ++i) {
    const std::string n = std::to_string(i);
    if (i > 21) want += ',';
    want +=
        R"({"ID":)" + n +
        R"(,"CreatedAt":"2019-03-05T14:07:09.25+08:00","UpdatedAt":"2019-03-05T14:07:09.25+08:00","DeletedAt":null,)"
        R"("Seq":"","Number":"A)" +
        n + R"(","Dept":"市场监管所","Name":"张\u003c)" + n +
        R"(\u003e","Gender":"","StaffType":"","Rank":"","Phone":"555","Catagory":"","Catagory1":"",)"
        R"("EnforcementType":"","Validity":"","IsLeader":)" +
        (i == 22 ? "true" : "false") + R"(,"AssignCount":)" + n + R"(,"Paused":false})";
  }
  want += R"(],"pagger":{"total":25,"pageSize":10,"currentPage":3}})";
  EXPECT_EQ(last_body_, want);
}

TEST_F(InspectorRoutes, FiltersMatchWholeValuesOnly) {
  // The names are near misses of one another: one is a prefix, one is longer and one differs by a
  // trailing blank. Any looser comparison than equality would add a row to some case.
  Add(Ins("张三", "111"));        // 1
  Add(Ins("张", "111"));          // 2
  Add(Ins("张三", "222"));        // 3
  Add(Ins("张三丰", "111"));      // 4
  Add(Ins("张三 ", "111"));       // 5: trailing blank
  Add(Ins("李四", "111", true));  // 6: a leader
  struct Case {
    const char* name;
    const char* phone;
    std::vector<uint64_t> ids;
  } cases[] = {
      {"张三", "", {1, 3}},         {"张", "", {2}},  // a surname alone is not a match for full names
      {"张三", "111", {1}},                           // both must match
      {"", "111", {1, 2, 4, 5, 6}}, {"张", "222", {}},
      {"", "", {1, 2, 3, 4, 5, 6}},  // empty filters filter nothing
  };
  // Both parameters are always sent, empty ones included, so the cases also show that an empty
  // text does not narrow the list.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.phone);
    auto j = Call("/allInspector", {{"name", c.name}, {"phone", c.phone}});
    EXPECT_EQ(Ids(j["data"]), c.ids);
    // With at most six matches against a default page of ten, the total must equal the number of
    // rows returned.
    EXPECT_EQ(j["pagger"]["total"], static_cast<int64_t>(c.ids.size()));
  }
}

// "match=part" on the two filters of the inspector page, 姓名 and 电话.
TEST_F(InspectorRoutes, PartMatchFindsFragmentsOfNameAndPhone) {
  Add(Ins("张三", "0731-8888111"));        // 1
  Add(Ins("欧阳张三丰", "13900001111"));   // 2
  Add(Ins("李四", "0731-8888222", true));  // 3: a leader
  Add(Ins("Zhang San", "13900003333"));    // 4
  // Contains both 张三丰 and 8888555, so it would turn up in several cases if deleted rows were
  // searched.
  const uint64_t gone = Add(Ins("张三丰", "0731-8888555"));
  ASSERT_TRUE(store::DeleteInspectors({gone}).ok());
  struct Case {
    const char* name;
    const char* phone;
    std::vector<uint64_t> ids;
  } cases[] = {
      {"张三", "", {1, 2}},   // two characters, anywhere; not the deleted one
      {"阳张三丰", "", {2}},  // four characters
      {"张三丰", "", {2}},    // three: only the live row
      {"", "8888", {1, 3}},   // leaders are listed
      {"", "8888555", {}},    // only in a deleted row
      {"张三", "0731", {1}},  // both must match
      {"zhang s", "", {4}},   // A-Z without regard to case
      {"_", "", {}},          // "_" literal
  };
  // No stored name has an underscore, so the "_" case must find nothing; read as an SQL wildcard
  // it would match each non-empty name.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.phone);
    auto j = Call("/allInspector", {{"name", c.name}, {"phone", c.phone}, {"match", "part"}});
    EXPECT_EQ(Ids(j["data"]), c.ids);
    EXPECT_EQ(j["pagger"]["total"], static_cast<int64_t>(c.ids.size()));
  }
}

// Compares three reads of the same rows: the full list, the leaders, and the list taken with a
// first argument of false, which leaves leaders out.
TEST_F(InspectorRoutes, LeadersAreListedButNotInTheDrawList) {
  const uint64_t a = Add(Ins("甲", "", true));
  const uint64_t b = Add(Ins("乙"));
  const uint64_t c = Add(Ins("丙", "", true));
  const uint64_t d = Add(Ins("丁"));
  const uint64_t e = Add(Ins("戊", "", true));
  {
    // Plain SQL produces states that Add does not: a flag of NULL and a chosen deletion time. Row
    // d must then count as a non-leader, and e must vanish from all three reads although it is a
    // leader. The block ends the handle's lifetime before the next request.
    auto db = store::OpenDb();
    (*db)->exec("UPDATE inspactors SET is_leader=NULL WHERE id=" + std::to_string(d));  // an old row
    (*db)->exec("UPDATE inspactors SET deleted_at='2020-01-01 00:00:00+08:00' WHERE id=" + std::to_string(e));
  }
  auto all = Call("/allInspector");
  EXPECT_EQ(Ids(all["data"]), (std::vector<uint64_t>{a, b, c, d}));

  auto leaders = Call("/leaders", {{"t", "9"}});
  EXPECT_EQ(leaders["msg"], "获取成功");
  EXPECT_EQ(Ids(leaders["data"]), (std::vector<uint64_t>{a, c}));

  // Page 0 is sent straight to the store here, without ReadPager, and is still reported as page 1.
  // The total of 2 counts only b and d, so leaders are excluded from the count too.
  auto draw = store::GetInspector(false, base::Pager{0, 200, 0});
  ASSERT_TRUE(draw.ok());
  std::vector<uint64_t> ids;
  for (const auto& r : draw->Rows) ids.push_back(r.ID);
  EXPECT_EQ(ids, (std::vector<uint64_t>{b, d}));
  EXPECT_EQ(draw->Pager, (base::Pager{2, 200, 1}));
}

// The record carries an ID of 40, a key in lower case and an unknown key. The ID must be ignored,
// the lower-case key must still fill Name, and the unknown one must not cause a refusal.
TEST_F(InspectorRoutes, AddStoresEveryFieldAsSentUnderTheDatabasesIdentity) {
  auto j =
      Call("/addInspactor",
           {{"inspactor", R"({"ID":40,"Seq":"7","Number":"A1","Dept":"一所","name":"王五","Phone":"555",)"
                          R"("IsLeader":true,"AssignCount":3,"Unknown":1})"}});
  EXPECT_EQ(
      last_body_,
      R"({"msg":"保存成功","code":0,"success":true,"data":null,"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
  // The first row gets 1 whatever ID was sent, and the lookup of 40 below finds nothing.
  Inspector s = Stored(1);
  EXPECT_EQ(s.Name, "王五");
  EXPECT_EQ(s.Seq, "7");
  EXPECT_TRUE(s.IsLeader);
  EXPECT_EQ(s.AssignCount, 3);
  EXPECT_FALSE(s.CreatedAt.IsZero());
  EXPECT_EQ(Stored(40).ID, 0u);
  // The same identity sent again is a new record too.
  j = Call("/addInspactor", {{"inspactor", R"({"ID":1,"Name":"赵六","Dept":"二所"})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  // Sending ID 1 through the add route must leave row 1 as it was and create row 2, so adding
  // cannot overwrite.
  EXPECT_EQ(Stored(1).Name, "王五");
  EXPECT_EQ(Stored(2).Name, "赵六");
}

TEST_F(InspectorRoutes, EditWritesNonEmptyFieldsAndAlwaysTheLeaderFlag) {
  // Starts with non-empty values in the fields the first edit sends as empty, so that a wrongly
  // written blank or zero would show.
  Inspector orig = Ins("王五", "555", true);
  orig.Number = "A1";
  orig.AssignCount = 5;
  const uint64_t id = Add(orig);
  // Read back from the database so that CreatedAt is compared with what was really stored.
  const Inspector before = Stored(id);
  const std::string sid = std::to_string(id);

  // Empty texts, a zero count and a false flag: only Name changes, and the leader is demoted.
  auto j =
      Call("/editInspactor",
           {{"inspactor", R"({"ID":)" + sid +
                              R"(,"Name":"王五五","Dept":"市场监管所","Phone":"","Number":"",)"
                              R"("IsLeader":false,"AssignCount":0,)"
                              R"("DeletedAt":"2020-01-01T00:00:00Z","UpdatedAt":"2001-01-01T00:00:00Z"})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  Inspector s = Stored(id);
  // The body carried a DeletedAt. Had it reached the row, the lookup would return ID 0, and the
  // checks after it would compare an empty record, so the test stops here.
  ASSERT_EQ(s.ID, id) << "an edit must never delete";
  EXPECT_EQ(s.Name, "王五五");
  EXPECT_EQ(s.Phone, "555");
  EXPECT_EQ(s.Number, "A1");
  // A count of 0 is taken as not given and keeps the 5, whereas the false flag is written. An edit
  // therefore cannot reset a count just by sending zero.
  EXPECT_EQ(s.AssignCount, 5);
  EXPECT_FALSE(s.IsLeader);
  EXPECT_TRUE(s.CreatedAt.SameInstant(before.CreatedAt));
  // The sent time of 2001 must not be used for the change time.
  EXPECT_FALSE(s.UpdatedAt.SameInstant(base::DateTime::FromRfc3339("2001-01-01T00:00:00Z").value()));

  // The opposite direction: true is written over false, and a count of 9 replaces the 5.
  j = Call("/editInspactor",
           {{"inspactor",
             R"({"ID":)" + sid + R"(,"Name":"王五","Dept":"二所","IsLeader":true,"AssignCount":9})"}});
  EXPECT_EQ(j["msg"], "保存成功");
  s = Stored(id);
  EXPECT_TRUE(s.IsLeader);
  EXPECT_EQ(s.Dept, "二所");
  EXPECT_EQ(s.AssignCount, 9);
}

// Runs add and edit requests that must be refused, then checks that the table is as it was. The
// two seeded rows give one identity that is live and one that is deleted; editing a deleted record
// is answered just like editing an unknown one.
TEST_F(InspectorRoutes, RefusedRecordsChangeNothing) {
  const uint64_t live = Add(Ins("甲"));
  const uint64_t gone = Add(Ins("乙"));
  ASSERT_TRUE(store::DeleteInspectors({gone}).ok());
  const std::string L = std::to_string(live), G = std::to_string(gone);
  struct Case {
    const char* route;
    // Optional, so that a missing parameter stays distinct from an empty text.
    std::optional<std::string> text;  // the "inspactor" parameter, if any
    const char* msg;
  } cases[] = {
      {"/editInspactor", R"({"Name":"丙","Dept":"一所"})", "获取提交数据失败"},                    // ID 0
      {"/editInspactor", R"({"ID":999,"Name":"丙","Dept":"一所"})", "获取提交数据失败"},           // unknown
      {"/editInspactor", R"({"ID":)" + G + R"(,"Name":"丙","Dept":"一所"})", "获取提交数据失败"},  // deleted
      {"/addInspactor", R"({"Name":"","Dept":""})", "姓名必须输入"},
      {"/addInspactor", R"({"Name":"丙","Dept":""})", "工作单位必须输入"},
      {"/addInspactor", R"({"Dept":"一所","Phone":"1"})", "姓名必须输入"},
      {"/editInspactor", R"({"ID":)" + L + R"(,"Name":"丙"})", "工作单位必须输入"},
      {"/addInspactor", R"({"ID":"3","Name":"丙","Dept":"一所"})", "保存失败，获取数据错误"},  // ID as text
      {"/editInspactor", R"({"ID":)" + L + R"(,"Name":"丙","Dept":"一所","IsLeader":1})",
       "保存失败，获取数据错误"},
      {"/addInspactor", "{\"Name\":\"丙\"", "保存失败，获取数据错误"},  // cut short
      {"/addInspactor", "[]", "保存失败，获取数据错误"},
      {"/addInspactor", std::nullopt, "保存失败，获取数据错误"},  // no parameter at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.text.value_or("(none)"));
    testing_support::Params params;
    if (c.text) params.emplace("inspactor", *c.text);
    auto j = Call(c.route, params);
    // The raw body is compared, which also pins the null data and the zeroed paging block of a
    // refusal.
    EXPECT_EQ(
        last_body_,
        std::string(R"({"msg":")") + c.msg +
            R"(","code":0,"success":false,"data":null,"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
  }
  auto db = store::OpenDb();
  // The plain SQL count includes the deleted row, so 2 proves that none of the add requests
  // inserted anything.
  EXPECT_EQ((*db)->execAndGet("SELECT count(*) FROM inspactors").getInt64(), 2);
  EXPECT_EQ(Stored(live).Name, "甲");
}

// The number in the answer counts the non-empty pieces between commas, not the rows deleted.
// "5,5,0,99" is answered with 4 although only row 5 changes, and "abc" gives 1 with no row
// changed.
TEST_F(InspectorRoutes, DelInsCountsTheParsedIdentities) {
  for (int i = 1; i <= 12; ++i) Add(Ins("人员" + std::to_string(i)));
  struct Case {
    std::vector<std::string> values;  // values of "id"; empty: no parameter
    const char* msg;
    // A value of -1 means that data must be null, as it is when the parameter is absent.
    int64_t data;
    std::vector<uint64_t> deleted;
  } cases[] = {
      {{"3,7,12"}, "删除成功", 3, {3, 7, 12}},
      {{"3,,7"}, "删除成功", 2, {3, 7}},
      {{"abc"}, "删除成功", 1, {}},
      {{"3, 7"}, "删除成功", 2, {3}},  // " 7" is not a number
      {{""}, "删除成功", 0, {}},
      {{"4", "9,1"}, "删除成功", 3, {1, 4, 9}},  // several values
      {{"5,5,0,99"}, "删除成功", 4, {5}},        // repeats stay in the count
      {{}, "无效的ID", -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.empty() ? "(no id)" : c.values.front());
    {
      // Revives what the previous case deleted, so each case begins with twelve live rows.
      auto db = store::OpenDb();
      (*db)->exec("UPDATE inspactors SET deleted_at=NULL");
    }
    testing_support::Params params;
    // Repeated values go in under the same key, so a request can carry "id" more than once.
    for (const auto& v : c.values) params.emplace("id", v);
    auto j = Call("/delIns", params);
    EXPECT_EQ(j["msg"], c.msg);
    if (c.data >= 0)
      EXPECT_EQ(j["data"], c.data);
    else
      EXPECT_TRUE(j["data"].is_null());
    auto db = store::OpenDb();
    std::vector<uint64_t> deleted;
    // SQL is needed because Stored shows a deleted row and a missing one alike. Sorting by id lets
    // the expected lists be written in ascending order, whatever order was sent.
    SQLite::Statement q(**db, "SELECT id FROM inspactors WHERE deleted_at IS NOT NULL ORDER BY id");
    while (q.executeStep()) deleted.push_back(static_cast<uint64_t>(q.getColumn(0).getInt64()));
    EXPECT_EQ(deleted, c.deleted);
  }
}

TEST_F(InspectorRoutes, ClearKeepsTheRowsMarkedDeleted) {
  // Alternating flags make rows 1 and 3 leaders, so the leaders list also has something to lose.
  for (int i = 0; i < 4; ++i) Add(Ins("人员", "", i % 2 == 0));
  auto j = Call("/clearIns");
  EXPECT_EQ(
      last_body_,
      R"({"msg":"清除成功","code":0,"success":true,"data":null,"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
  auto all = Call("/allInspector");
  // An empty list must be [] and not null; comparing with an empty array tells them apart.
  EXPECT_EQ(all["data"], nlohmann::ordered_json::array());
  EXPECT_EQ(all["pagger"]["total"], 0);
  EXPECT_EQ(Call("/leaders")["data"], nlohmann::ordered_json::array());
  auto db = store::OpenDb();
  EXPECT_EQ((*db)->execAndGet("SELECT count(*) FROM inspactors WHERE deleted_at IS NOT NULL").getInt64(), 4);
  EXPECT_GT(Add(Ins("新人")), 4u);  // identities are not reused
}

// The captured text must hold both the received parameter and the error it led to. The bad pager
// is no refusal: the list is still read, which is why a total of 3 is logged.
TEST_F(InspectorRoutes, RequestsWriteTheirLogLines) {
  testing_support::LogCapture log;
  for (int i = 0; i < 3; ++i) Add(Ins("人员"));
  Call("/allInspector", {{"pagger", "oops"}});
  Call("/addInspactor", {{"inspactor", R"({"ID":"x"})"}});
  Call("/delIns", {{"id", "2,abc"}});
  const std::string text = log.Text();
  // In these raw strings the backslashes are real characters: the log escapes the quotes inside a
  // message.
  for (const char* want : {"paggerStr is oops ", "Parse pagger Error ", "inspactor totalCount is 3 ",
                           R"(insStr is {\"ID\":\"x\"} )", "level=error msg=\"cannot unmarshal",
                           R"(解析ID出错abc,parsing \"abc\": invalid syntax)"}) {
    // Only presence is checked, not order or number. A failure prints the whole log.
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

// The name's width is 12 minus a third of its byte length, rounded down, while padding counts
// characters. 王五 has 6 bytes, so the width is 10 and 8 spaces follow; Bob has 3 bytes, so it is
// 11, again with 8 spaces. Phone and number are padded to 15 and 22, and longer values are not
// cut.
TEST(InspectorToString, PadsByTheNameWidthRule) {
  struct Case {
    std::string name, phone, number, want;
  } cases[] = {
      {"王五", "555", "A1",
       "王五" + std::string(8, ' ') + "555" + std::string(12, ' ') + "A1" + std::string(20, ' ') + "\n"},
      {"欧阳明月", "", "",
       "欧阳明月" + std::string(4, ' ') + std::string(15, ' ') + std::string(22, ' ') + "\n"},
      {"Bob", "0731-1234567890123", "X",
       "Bob" + std::string(8, ' ') + "0731-1234567890123" + "X" + std::string(21, ' ') + "\n"},
      {std::string(36, 'a'), "1", "2",
       std::string(36, 'a') + "1" + std::string(14, ' ') + "2" + std::string(21, ' ') + "\n"},  // width 0
      {std::string(39, 'a'), "", "",
       std::string(39, 'a') + std::string(37, ' ') + "\n"},  // width -1: pads to 1
      // 40 four-byte characters: width 12 - 53 = -41, padded to 41.
      {[] {
         // Builds 160 bytes from 40 characters; 160 / 3 gives the 53 in the width above. A
         // negative width pads to its absolute value.
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\xF0\x9F\x98\x80";
         return s;
       }(),
       "", "", ""},
  };
  // Filled in afterwards because the text repeats the generated name. The index ties this to the
  // sixth case. One space brings 40 characters to 41, and 37 is the empty phone and number, 15 +
  // 22.
  cases[5].want = cases[5].name + " " + std::string(37, ' ') + "\n";
  for (const auto& c : cases) {
    Inspector i;
    i.Name = c.name;
    i.Phone = c.phone;
    i.Number = c.number;
    EXPECT_EQ(i.ToString(), c.want) << c.name;
  }
}

}  // namespace
