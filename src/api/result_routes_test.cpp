/*
 * Drives the routes that follow a draw over the route fixture and checks their answers, and the
 * stored rows too where an answer alone would not show that nothing was written. A test usually
 * makes a draw first, takes the entity ids from /results and sends them on to /saveResult,
 * /markPublished or an import. A result has to be saved before it can be marked published, and the
 * deadline follows from the task's end date and the working-day calendar. The workbook tests
 * export the draw's own sheet, fill it in and upload it again. Messages are compared word for
 * word, so a wording changed in a route must be changed here as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/work_days.h"
#include "draw/test_registers.h"
#include "export/draws.h"
#include "export/public_list.h"
#include "store/internal/fault_plan.h"
#include "store/result_status.h"
#include "store/results.h"
#include "store/schema.h"
#include "testing/sheet_rows.h"
#include "testing/route_fixture.h"
#include "xlsx/test_workbooks.h"
#include "xlsx/workbook.h"

namespace api {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::ReadSheet;
using testing_support::Rows;

// In the yyyy-MM-dd form that the routes take and give back, so it serves both as a parameter and
// as an expected value.
std::string Today() { return base::IsoDateText(store::Today()); }

// GoogleTest builds a new fixture object for each test, so `filled_` starts false each time.
// Within one test several draws share the same registers, and may therefore take the same
// entities.
class ResultsTest : public testing_support::RouteTest {
 protected:
  // A draw of `groups` groups of one leader, one inspector and `perGroup`
  // entities from a register of 40; returns its id.
  std::string Draw(int groups, int perGroup) {
    // Guards against adding the people and entities a second time when a test draws twice. 12
    // leaders, 12 inspectors and 40 entities cover the largest draw here, 5 groups of 2 entities.
    if (!filled_) {
      draw_testing::AddInspectors({.count = 12, .leader = true});
      draw_testing::AddInspectors({.count = 12});
      draw_testing::AddMerchants({.count = 40});
      filled_ = true;
    }
    draw_testing::SetCounts(std::to_string(groups), "1", std::to_string(perGroup));
    auto drawn = Call("/assign");
    // EXPECT and not ASSERT: the ASSERT macros return without a value, so they compile only in
    // functions returning void. The same holds in the other helpers that return something.
    EXPECT_TRUE(drawn["success"].get<bool>()) << last_body_;
    return std::to_string(drawn["data"]["ID"].get<uint64_t>());
  }
  // An empty `status` sends no filter at all, which gives every row of the draw. Tests address
  // entities by their position in this answer.
  Json Results(const std::string& id, const std::string& status = "") {
    testing_support::Params p = {{"id", id}};
    if (!status.empty()) p.emplace("status", status);
    auto r = Call("/results", p);
    EXPECT_TRUE(r["success"].get<bool>()) << last_body_;
    return r["data"];
  }
  // In the order of /results, so that an expected list can be read against the row numbers used
  // with Ids.
  std::vector<std::string> Statuses(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& r : Results(id)) out.push_back(r["Status"]);
    return out;
  }
  // Takes the half-open range from `from` up to but not including `to`: Ids(rows, 0, 4) joins the
  // ids of rows 0 to 3 with commas. `to` must not exceed rows.size(), since indexing a const Json
  // array does not check its bounds.
  std::string Ids(const Json& rows, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i)
      out += (out.empty() ? "" : ",") + std::to_string(rows[i]["MerchantID"].get<uint64_t>());
    return out;
  }
  // Goes through Get and not Call because a successful answer is a file, not JSON. A refusal comes
  // without the attachment header, so it fails here and its body is printed.
  std::string Download(const std::string& path, testing_support::Params params) {
    params.emplace("download", "1");
    auto r = Get(path, params);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_NE(std::string::npos, r->Header("Content-Disposition").find("attachment")) << r->body;
    return r->body;
  }
  // An empty `id` leaves the query out, as the calendar import belongs to no draw.
  Json Upload(const std::string& path, const std::string& id, const std::string& bytes,
              const std::string& name = "results.xlsx") {
    auto r = PostMultipart(path + (id.empty() ? "" : "?id=" + id),
                           {{"file", bytes, name, "application/octet-stream"}});
    EXPECT_TRUE(r);
    // Kept by hand so that the `<< last_body_` of a later expectation prints this answer.
    last_body_ = r ? r->body : "";
    // With exceptions switched off, a body that is not JSON gives a discarded value instead of
    // throwing.
    return r ? Json::parse(r->body, nullptr, false) : Json::object();
  }
  // Every stored result and log row, to see that nothing changed.
  std::string StoredResults() {
    // Gives "" when both tables are empty: group_concat over no rows is NULL, which the outer
    // coalesce turns into text. The inner coalesce on kind_id matters too, because joining NULL
    // makes the whole row NULL and group_concat would then drop that row unseen. Log rows go in by
    // id alone, enough to notice an entry added or gone.
    return draw_testing::Text(
        "SELECT coalesce(group_concat(x, ';'), '') FROM (SELECT his_id || '|' || merchant_id || '|' || "
        "coalesce(kind_id, '') || '|' || checked_on || '|' || note || '|' || published_on AS x FROM "
        "entity_results UNION ALL SELECT 'log' || id FROM result_log)");
  }
  // Set by the first Draw of a test.
  bool filled_ = false;
};

TEST_F(ResultsTest, TaskDefaultsSavesAndItsDeadline) {
  const std::string id = Draw(2, 2);
  auto t = Call("/task", {{"id", id}});
  ASSERT_TRUE(t["success"].get<bool>()) << last_body_;
  // A task nobody has saved yet already has a name, made of a fixed text and the day.
  EXPECT_EQ("双随机抽查" + Today(), t["data"]["Name"]);
  EXPECT_EQ("不定向抽查", t["data"]["Kind"]);  // no rules, no scope
  // Without an end date there is nothing to count from, so the deadline is empty too.
  EXPECT_EQ("", t["data"]["EndDate"]);
  EXPECT_EQ("", t["data"]["Deadline"]);

  // 2026-03-04 is a Wednesday: 20 working days later is 2026-04-01; a
  // holiday on the way moves it one day, a make-up Saturday back again.
  ASSERT_TRUE(Call("/saveTask",
                   {{"id", id}, {"endDate", "2026-03-04"}, {"items", "年报公示信息\n经营场所"}})["success"]
                  .get<bool>())
      << last_body_;
  // Four full weeks of five working days each, Wednesday to Wednesday.
  EXPECT_EQ("2026-04-01", Call("/task", {{"id", id}})["data"]["Deadline"]);
  ASSERT_TRUE(Call("/saveCalendar", {{"date", "2026-03-09"}, {"type", "休"}})["success"].get<bool>());
  // 2026-03-09 is a Monday. The task is not saved again in between, so the deadline must follow
  // the calendar and not stay as it was when the end date was saved.
  EXPECT_EQ("2026-04-02", Call("/task", {{"id", id}})["data"]["Deadline"]);
  ASSERT_TRUE(Call("/saveCalendar", {{"date", "2026-03-14"}, {"type", "班"}})["success"].get<bool>());
  EXPECT_EQ("2026-04-01", Call("/task", {{"id", id}})["data"]["Deadline"]);

  // A parameter not sent keeps its value.
  ASSERT_TRUE(Call("/saveTask", {{"id", id}, {"name", "2026年第一批"}, {"method", "现场检查"}})["success"]
                  .get<bool>());
  // From here `t` holds only the data object, not the whole answer; it is compared again after the
  // refusals below.
  t = Call("/task", {{"id", id}})["data"];
  // The items and the end date come from the first save, line break included; the kind is still
  // the default.
  EXPECT_EQ((std::vector<std::string>{"2026年第一批", "不定向抽查", "年报公示信息\n经营场所", "现场检查",
                                      "2026-03-04"}),
            (std::vector<std::string>{t["Name"], t["Kind"], t["Items"], t["Method"], t["EndDate"]}));

  // Each entry breaks one rule with one field. 2026-02-30 has the right form but is no day of the
  // calendar, and gets the same message as a wrong form.
  struct Refusal {
    testing_support::Params params;
    const char* msg;
  } const refusals[] = {
      {{{"name", "  "}}, "任务名称不能为空，最多100字"},
      {{{"kind", "随机"}}, "抽查类型应为“不定向抽查”或“定向抽查”"},
      {{{"method", "电话"}}, "检查方式应为现场检查、书面检查、网络监测或其他"},
      {{{"endDate", "2026-02-30"}}, "检查完成日期格式应为 yyyy-MM-dd"},
      {{{"endDate", "2026/3/4"}}, "检查完成日期格式应为 yyyy-MM-dd"},
  };
  for (const auto& r : refusals) {
    testing_support::Params p = r.params;
    p.emplace("id", id);
    EXPECT_EQ(r.msg, Call("/saveTask", p)["msg"]);
  }
  // Comparing the whole object shows that no refused save changed any field, including those the
  // refused call did not name.
  EXPECT_EQ(t, Call("/task", {{"id", id}})["data"]);
  EXPECT_EQ("无效的ID", Call("/task", {{"id", "999"}})["msg"]);
  EXPECT_EQ("无效的ID", Call("/saveTask", {{"id", "999"}, {"name", "x"}})["msg"]);

  // The task's changes are in the log of entity 0, in order.
  const Json log = Call("/resultLog", {{"hisId", id}, {"merchantId", "0"}})["data"];
  // The first save sent endDate before items, yet its entries come with the items first, so the
  // order within one save is not that of the parameters. The refused saves have left no entry.
  std::vector<std::string> what;
  for (const auto& e : log) what.push_back(e["What"].get<std::string>() + "=" + e["New"].get<std::string>());
  EXPECT_EQ((std::vector<std::string>{"抽查事项=年报公示信息\n经营场所", "检查完成日期=2026-03-04",
                                      "任务名称=2026年第一批", "检查方式=现场检查"}),
            what);
}

// The counterpart of the default 不定向抽查 above: a rest-days rule in the settings makes the draw
// 定向抽查.
TEST_F(ResultsTest, ADrawWithRulesOrAScopeIsDirectedByDefault) {
  // The settings are saved here and not through Draw, because the rule has to be in place before
  // /assign runs.
  ASSERT_TRUE(Call("/saveCfg", {{"GROUP_COUNT", "1"},
                                {"INSPACTOR_COUNT", "1"},
                                {"MAERCHENT_COUNT", "1"},
                                {"RULE_REST_DAYS", "30"}})["success"]
                  .get<bool>());
  // A few more than the one group needs, so that the draw has something to choose from.
  draw_testing::AddInspectors({.count = 2, .leader = true});
  draw_testing::AddInspectors({.count = 2});
  draw_testing::AddMerchants({.count = 3});
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  EXPECT_EQ("定向抽查",
            Call("/task", {{"id", std::to_string(drawn["data"]["ID"].get<uint64_t>())}})["data"]["Kind"]);
}

// 待检查 → 已录入 → 已公示; 逾期 once the deadline has passed unpublished;
// the due counts and the status filter follow.
TEST_F(ResultsTest, StatusesAndDueCounts) {
  // Ten entities: rows 0 and 1 are group 1, rows 8 and 9 group 5.
  const std::string id = Draw(5, 2);
  Json rows = Results(id);
  ASSERT_EQ(10u, rows.size());
  // Integer division gives the group: row 3 is 3 / 2 + 1 = 2. The row ranges used below rest on
  // this order.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(static_cast<int64_t>(i / 2 + 1), rows[i]["Group"]);
  EXPECT_EQ(std::vector<std::string>(10, "待检查"), Statuses(id));
  // The counts in the order to be checked, due soon, overdue. /due takes no draw id; this test has
  // one draw, so the numbers are that draw's.
  auto due = [&] {
    const auto d = Call("/due")["data"];
    return std::vector<int64_t>{d["Pending"], d["DueSoon"], d["Overdue"]};
  };
  EXPECT_EQ((std::vector<int64_t>{10, 0, 0}), due());

  auto set =
      Call("/saveResult",
           {{"hisId", id}, {"merchantIds", Ids(rows, 0, 4)}, {"kind", "未发现问题"}, {"date", Today()}});
  ASSERT_TRUE(set["success"].get<bool>()) << last_body_;
  EXPECT_EQ("已保存4户检查结果", set["msg"]);
  // Ten less the four just entered: an entered result no longer counts as pending, though it is
  // not published yet.
  EXPECT_EQ((std::vector<int64_t>{6, 0, 0}), due());
  // Takes the whole draw and no entity list, but marks only the four that have a result by now.
  auto marked = Call("/markPublished", {{"id", id}, {"date", Today()}});
  EXPECT_EQ("已将4户标记为已公示", marked["msg"]);
  // Entered after the marking, so rows 4 and 5 stay 已录入 and give the test all three states at
  // once.
  ASSERT_TRUE(Call("/saveResult", {{"hisId", id},
                                   {"merchantIds", Ids(rows, 4, 6)},
                                   {"kind", "发现问题已责令改正"},
                                   {"note", "已当场改正"}})["success"]
                  .get<bool>());
  EXPECT_EQ((std::vector<std::string>{"已公示", "已公示", "已公示", "已公示", "已录入", "已录入", "待检查",
                                      "待检查", "待检查", "待检查"}),
            Statuses(id));
  rows = Results(id);
  EXPECT_EQ(Today(), rows[0]["PublishedOn"]);
  EXPECT_EQ("已当场改正", rows[4]["Note"]);
  // Together with the four published rows these make up the ten.
  EXPECT_EQ(2u, Results(id, "已录入").size());
  EXPECT_EQ(4u, Results(id, "待检查").size());
  EXPECT_EQ("无效的状态：应为待检查、已录入、已公示、逾期或即将到期",
            Call("/results", {{"id", id}, {"status", "x"}})["msg"]);

  // A deadline within five working days: every entity not yet published is due soon.
  const base::WorkCalendar cal;
  // The end date walks back from today, one day at a time, until 公示 falls due no later than
  // `soon`. Computing it from the same constants keeps the test valid on whatever day it runs. The
  // calendar used is an empty one, which fits because this test stores no calendar days.
  base::CivilDate end = store::Today();
  const auto soon = cal.AddWorkingDays(store::Today(), base::kDueSoonWorkingDays);
  while (cal.AddWorkingDays(end, base::kPublishWorkingDays) > soon)
    end = base::CivilFromDays(base::DaysFromCivil(end.year, end.month, end.day) - 1);
  ASSERT_TRUE(Call("/saveTask", {{"id", id}, {"endDate", base::IsoDateText(end)}})["success"].get<bool>());
  // The counts overlap here: the six due soon are the four still to be checked, which also stay in
  // the first count, and the two entered ones.
  EXPECT_EQ((std::vector<int64_t>{4, 6, 0}), due());
  EXPECT_EQ(6u, Results(id, "即将到期").size());

  // Past the deadline: what is not published is overdue, entered or not.
  ASSERT_TRUE(Call("/saveTask", {{"id", id}, {"endDate", "2020-01-02"}})["success"].get<bool>());
  // A published row keeps its state however old the deadline is; only the other six turn 逾期.
  EXPECT_EQ((std::vector<std::string>{"已公示", "已公示", "已公示", "已公示", "逾期", "逾期", "逾期", "逾期",
                                      "逾期", "逾期"}),
            Statuses(id));
  // Overdue, unlike due soon, takes an entity out of the pending count: the four unchecked ones
  // move from the first number to the third.
  EXPECT_EQ((std::vector<int64_t>{0, 0, 6}), due());
  // The filter picks draws by the states of their entities. The same draw must be missing under
  // 待检查, since none of its rows has that state any more.
  const auto listed = Call("/resultDraws", {{"status", "逾期"}})["data"];
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(6, listed[0]["Overdue"]);
  EXPECT_EQ(0u, Call("/resultDraws", {{"status", "待检查"}})["data"].size());
}

// One kind and date for many entities, all or nothing.
TEST_F(ResultsTest, BulkSetIsAllOrNothing) {
  const std::string id = Draw(3, 2);
  const Json rows = Results(id);
  // An entity of the register this draw did not take (another draw may have).
  std::string otherEntity;
  // Takes the lowest number from 1 that is not among the drawn ids. The draw holds six entities,
  // so the search ends at 7 at the latest.
  for (uint64_t m = 1; otherEntity.empty(); ++m) {
    bool drawn = false;
    for (const auto& r : rows) drawn = drawn || r["MerchantID"].get<uint64_t>() == m;
    if (!drawn) otherEntity = std::to_string(m);
  }
  // The first three cases put valid ids next to one fault, so a route that stored entity by entity
  // would leave rows behind. In "1,x" a single unreadable id refuses the whole list, with the same
  // message as an empty list.
  struct Case {
    testing_support::Params params;
    const char* msg;
  } const refused[] = {
      {{{"merchantIds", Ids(rows, 0, 3) + "," + otherEntity}, {"kind", "未发现问题"}},
       "所选单位不在本次抽取中"},
      {{{"merchantIds", Ids(rows, 0, 3)}, {"kind", "查无此类"}}, "没有这个检查结果类型"},
      {{{"merchantIds", Ids(rows, 0, 3)}, {"kind", "未发现问题"}, {"date", "2026-3-5"}},
       "检查日期格式应为 yyyy-MM-dd"},
      {{{"merchantIds", "1,x"}, {"kind", "未发现问题"}}, "请选择要录入结果的单位"},
      {{{"merchantIds", ""}, {"kind", "未发现问题"}}, "请选择要录入结果的单位"},
  };
  for (const auto& c : refused) {
    testing_support::Params p = c.params;
    p.emplace("hisId", id);
    EXPECT_EQ(c.msg, Call("/saveResult", p)["msg"]);
  }
  // Empty text means neither a result nor a log entry was written by any of the refused calls.
  EXPECT_EQ("", StoredResults());
  EXPECT_EQ("无效的ID",
            Call("/saveResult", {{"hisId", "999"}, {"merchantIds", "1"}, {"kind", "未发现问题"}})["msg"]);

  // Row range 0 to 6 is the whole draw, 3 groups of 2.
  auto ok =
      Call("/saveResult",
           {{"hisId", id}, {"merchantIds", Ids(rows, 0, 6)}, {"kind", "未发现问题"}, {"date", "2026-03-05"}});
  EXPECT_EQ("已保存6户检查结果", ok["msg"]);
  for (const auto& r : Results(id)) {
    EXPECT_EQ("未发现问题", r["Kind"]);
    EXPECT_EQ("2026-03-05", r["CheckedOn"]);
  }
  // The same again changes nothing and logs nothing.
  const std::string before = StoredResults();
  // The number in the message counts entities changed, not entities chosen. The call leaves the
  // date out, and the stored 2026-03-05 must stay; otherwise `before` would differ.
  EXPECT_EQ(
      "已保存0户检查结果",
      Call("/saveResult", {{"hisId", id}, {"merchantIds", Ids(rows, 0, 6)}, {"kind", "未发现问题"}})["msg"]);
  EXPECT_EQ(before, StoredResults());
}

// A draw of one entity, so a kind's use count can only be 0 or 1 and moves with that entity's
// result.
TEST_F(ResultsTest, KindsInUseCannotBeRetired) {
  const std::string id = Draw(1, 1);
  auto kinds = Call("/resultKinds")["data"];
  ASSERT_EQ(store::StandardResultKinds().size(), kinds.size());
  // The spaces round the name are cut off before it is stored, and so the next call without them
  // meets the same name. A name of spaces alone counts as empty.
  auto added = Call("/saveResultKind", {{"name", " 责令限期改正 "}});
  ASSERT_TRUE(added["success"].get<bool>()) << last_body_;
  EXPECT_EQ("责令限期改正", added["data"]["Name"]);
  const std::string newId = std::to_string(added["data"]["ID"].get<uint64_t>());
  EXPECT_EQ("已有这个结果类型", Call("/saveResultKind", {{"name", "责令限期改正"}})["msg"]);
  EXPECT_EQ("结果类型不能为空，最多100字", Call("/saveResultKind", {{"name", " "}})["msg"]);

  const std::string entity = std::to_string(Results(id)[0]["MerchantID"].get<uint64_t>());
  ASSERT_TRUE(
      Call("/saveResult", {{"hisId", id}, {"merchantIds", entity}, {"kind", "责令限期改正"}})["success"]
          .get<bool>());
  // Refused while an entity holds the kind, since its stored result refers to the kind by id.
  EXPECT_EQ("该结果类型已被使用，不能删除", Call("/saveResultKind", {{"id", newId}, {"remove", "1"}})["msg"]);
  // The kind just added is the last of the list.
  EXPECT_EQ(1, Call("/resultKinds")["data"].back()["Uses"]);

  // Once no result uses it, it can be retired; the result's history keeps its text.
  ASSERT_TRUE(Call("/saveResult", {{"hisId", id}, {"merchantIds", entity}, {"kind", "未发现问题"}})["success"]
                  .get<bool>());
  // The entity now has another kind, which brings the use count back to 0. An earlier use in the
  // change log does not prevent the removal.
  EXPECT_EQ("删除成功", Call("/saveResultKind", {{"id", newId}, {"remove", "1"}})["msg"]);
  EXPECT_EQ(store::StandardResultKinds().size(), Call("/resultKinds")["data"].size());
  EXPECT_EQ("没有这个检查结果类型",
            Call("/saveResult", {{"hisId", id}, {"merchantIds", entity}, {"kind", "责令限期改正"}})["msg"]);
  // Removing a kind already retired is told as a kind that does not exist, not as a second
  // success.
  EXPECT_EQ("没有这个结果类型", Call("/saveResultKind", {{"id", newId}, {"remove", "1"}})["msg"]);
  // Added again, the retired kind comes back under its id.
  EXPECT_EQ(newId, std::to_string(
                       Call("/saveResultKind", {{"name", "责令限期改正"}})["data"]["ID"].get<uint64_t>()));
}

TEST_F(ResultsTest, TheChangeLogHoldsEveryChangeInOrderAndIsNeverRewritten) {
  const std::string id = Draw(1, 2);
  const std::string entity = std::to_string(Results(id)[0]["MerchantID"].get<uint64_t>());
  // Each step sends only some of the fields; a field left out keeps its value and gets no entry.
  // An empty kind is something else than a missing one: it clears the result, while the date and
  // the note stay.
  const testing_support::Params steps[] = {
      {{"kind", "未发现问题"}, {"date", "2026-03-05"}},
      {{"note", "复查"}},
      {{"kind", "发现问题已责令改正"}, {"note", "已改正"}},
      {{"kind", ""}},  // taken back: to be checked again
  };
  for (const auto& s : steps) {
    testing_support::Params p = s;
    p.emplace("hisId", id);
    p.emplace("merchantIds", entity);
    ASSERT_TRUE(Call("/saveResult", p)["success"].get<bool>()) << last_body_;
  }
  // The kind has to be set again, because an entity whose result was taken back would not be
  // marked published below.
  ASSERT_TRUE(Call("/saveResult", {{"hisId", id}, {"merchantIds", entity}, {"kind", "未发现问题"}})["success"]
                  .get<bool>());
  // Works on the whole draw, but the second entity has no result, so it is passed over and its log
  // stays empty.
  ASSERT_TRUE(Call("/markPublished", {{"id", id}, {"date", "2026-04-01"}})["success"].get<bool>());
  // Writes each entry as field:old>new, so an empty side shows a value set for the first time or
  // cleared.
  auto log = [&] {
    std::vector<std::string> out;
    const Json list = Call("/resultLog", {{"hisId", id}, {"merchantId", entity}})["data"];
    for (const auto& e : list)
      out.push_back(e["What"].get<std::string>() + ":" + e["Old"].get<std::string>() + ">" +
                    e["New"].get<std::string>());
    return out;
  };
  // Eight entries: the four steps give 2, 1, 2 and 1, then one for the kind set again and one for
  // the publication. Setting the kind again adds no date entry, as the date from the first step is
  // still there.
  const std::vector<std::string> want = {"检查结果:>未发现问题", "检查日期:>2026-03-05",
                                         "处理情况:>复查",       "检查结果:未发现问题>发现问题已责令改正",
                                         "处理情况:复查>已改正", "检查结果:发现问题已责令改正>",
                                         "检查结果:>未发现问题", "公示日期:>2026-04-01"};
  EXPECT_EQ(want, log());
  // The file refuses to rewrite or remove it, also from outside the program's functions.
  auto db = store::OpenDb();
  ASSERT_TRUE(db.ok());
  // Sent as plain SQL on a connection of its own, so the refusal has to come from the database
  // itself.
  EXPECT_ANY_THROW((*db)->exec("UPDATE result_log SET new_value = 'x'"));
  EXPECT_ANY_THROW((*db)->exec("DELETE FROM result_log"));
  EXPECT_EQ(want, log());
  // The other entity has no log.
  EXPECT_EQ(0u, Call("/resultLog",
                     {{"hisId", id},
                      {"merchantId", std::to_string(Results(id)[1]["MerchantID"].get<uint64_t>())}})["data"]
                    .size());
}

// The draw workbook as the inspectors fill it in Excel: a title row inserted
// above the header, real date cells, the name of a deleted entity marked.
class ResultsWorkbookTest : public ResultsTest {
 protected:
  // Row 0 is the first row below the header. The import counts as Excel does, from 1 and with
  // title and header, so `row` 2 is reported as 第5行.
  struct Fill {
    size_t row;  // data row, from 0
    std::string kind;
    std::string date;  // yyyy-MM-dd written as a date cell; other text as text
    std::string note;
  };
  // The draw's exported sheet with a title row and `fills`; `edit` may change a
  // data row's cells before it is written.
  std::string Filled(const Rows& sheet, const std::vector<Fill>& fills,
                     const std::function<void(size_t, std::vector<std::string>&)>& edit = nullptr) {
    return xlsx::testing::BuildXlsx([&](lxw_workbook* wb) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, "抽查结果");
      // A date cell is stored as a number, and only its number format tells a reader that it is a
      // date.
      lxw_format* dateFormat = workbook_add_format(wb);
      format_set_num_format(dateFormat, "yyyy/m/d");
      // Pushes the header to the second row, so the import has to look for the header and cannot
      // assume the first row.
      worksheet_write_string(ws, 0, 0, "2026年第一批双随机抽查结果", nullptr);
      for (size_t i = 0; i < sheet.size(); ++i) {
        std::vector<std::string> cells = sheet[i];
        // Runs before the fills are written, so a row that `edit` replaces completely still gets
        // its result. The header is never passed to it, hence i - 1.
        if (i > 0 && edit) edit(i - 1, cells);
        const auto row = static_cast<lxw_row_t>(i + 1);
        for (size_t j = 0; j < cells.size(); ++j) {
          if (!cells[j].empty())
            worksheet_write_string(ws, row, static_cast<lxw_col_t>(j), cells[j].c_str(), nullptr);
        }
        // Columns 11 to 13 are the kind, the date and the note, the last three of the export. A
        // column added before them there moves these numbers too, as well as the header check in
        // the round trip test.
        for (const Fill& f : fills) {
          if (i == 0 || f.row != i - 1) continue;
          if (!f.kind.empty()) worksheet_write_string(ws, row, 11, f.kind.c_str(), nullptr);
          // A date in ISO form becomes a real date cell, any other text stays text. Thus the
          // spelling in a Fill decides which of the two ways of reading a date is tested.
          if (auto d = base::ParseIsoDate(f.date)) {
            lxw_datetime dt = {d->year, d->month, d->day, 0, 0, 0};
            worksheet_write_datetime(ws, row, 12, &dt, dateFormat);
          } else if (!f.date.empty()) {
            worksheet_write_string(ws, row, 12, f.date.c_str(), nullptr);
          }
          if (!f.note.empty()) worksheet_write_string(ws, row, 13, f.note.c_str(), nullptr);
        }
      }
      // A further sheet without rows; the results are on the first one.
      workbook_add_worksheet(wb, "抽取设置");
    });
  }
};

TEST_F(ResultsWorkbookTest, RoundTripFromTheExportedWorkbook) {
  const std::string id = Draw(5, 2);
  // A drawn entity deleted from the register since: its row says （已删除）.
  const Json before = Results(id);
  // Done after `before` was read, which supplies the id, and ahead of the export, which must
  // already show the entity as deleted.
  draw_testing::Exec("UPDATE merchants SET deleted_at = '2026-01-01 00:00:00+08:00' WHERE id = " +
                     std::to_string(before[9]["MerchantID"].get<uint64_t>()));
  const Rows sheet = ReadSheet(Download("/exportHis", {{"id", id}}), 0);
  // The header and ten entities.
  ASSERT_EQ(11u, sheet.size());
  EXPECT_EQ((std::vector<std::string>{"检查结果", "检查日期", "处理情况"}),
            std::vector<std::string>(sheet[0].begin() + 11, sheet[0].end()));
  const auto answer = Upload("/imptResults", id,
                             Filled(sheet, {{0, "未发现问题", "2026-03-05", ""},
                                            {1, "发现问题已责令改正", "2026-03-06", "已责令十日内改正"},
                                            {9, "通过登记的住所（经营场所）无法联系", "2026年3月9日", ""}}));
  ASSERT_TRUE(answer["success"].get<bool>()) << last_body_;
  EXPECT_EQ("已录入3户检查结果", answer["msg"]);
  const Json after = Results(id);
  // Keyed by name, so the check does not depend on the export and /results listing the entities in
  // the same order. It needs the drawn names to differ from one another.
  std::map<std::string, std::vector<std::string>> byName;
  for (const auto& r : after) byName[r["Name"]] = {r["Kind"], r["CheckedOn"], r["Note"], r["Status"]};
  auto name = [&](size_t row) {
    std::string n = sheet[row + 1][5];
    const std::string gone = "（已删除）";
    // Only the export adds the mark, so it is cut off before the name is looked up. The length
    // test comes first because the sizes are unsigned and a shorter name would make the
    // subtraction wrap round.
    if (n.size() > gone.size() && n.substr(n.size() - gone.size()) == gone) n.resize(n.size() - gone.size());
    return n;
  };
  EXPECT_EQ((std::vector<std::string>{"未发现问题", "2026-03-05", "", "已录入"}), byName[name(0)]);
  EXPECT_EQ((std::vector<std::string>{"发现问题已责令改正", "2026-03-06", "已责令十日内改正", "已录入"}),
            byName[name(1)]);
  // The deleted entity is still matched to its place in the draw, and its date, written as text in
  // Chinese form, is stored in ISO form.
  EXPECT_EQ((std::vector<std::string>{"通过登记的住所（经营场所）无法联系", "2026-03-09", "", "已录入"}),
            byName[name(9)]);
  // Seven of the ten rows were left blank; such rows are passed over and not refused.
  EXPECT_EQ(7u, Results(id, "待检查").size());
}

// One bad row among good ones: it is named by its row number (the title row
// is row 1, the header row 2) and nothing of the upload is stored.
TEST_F(ResultsWorkbookTest, EachRefusalNamesItsRowAndStoresNothing) {
  const std::string id = Draw(2, 2);
  const std::string other = Draw(1, 1);
  // The other draw was made another day (two draws of one second tell apart by
  // their entities only).
  draw_testing::Exec("UPDATE inspact_his SET inspact_time = '2026-01-05 09:30:00+08:00' WHERE id = " + other);
  const Rows sheet = ReadSheet(Download("/exportHis", {{"id", id}}), 0);
  // Exported after its draw time was changed, since the time stands in column 0 of every row and
  // the import compares it.
  const Rows otherSheet = ReadSheet(Download("/exportHis", {{"id", other}}), 0);
  ASSERT_EQ(5u, sheet.size());
  // Written in every case along with the faulty row and above it, so an import that stored rows
  // while reading would leave these two behind.
  const std::vector<Fill> good = {{0, "未发现问题", "2026-03-05", ""}, {1, "未发现问题", "2026-03-05", ""}};
  struct Case {
    const char* what;
    std::vector<Fill> fills;
    std::function<void(size_t, std::vector<std::string>&)> edit;
    std::string refusal;
  } const cases[] = {
      {"unknown kind",
       {{2, "基本合格", "2026-03-05", ""}},
       nullptr,
       "第5行：检查结果“基本合格”不在结果类型中（可在检查结果页添加）"},
      {"unreadable date",
       {{3, "未发现问题", "3月5号", ""}},
       nullptr,
       "第6行：检查日期“3月5号”无法识别，请写成 2026-03-05 的形式"},
      {"a row of another draw",
       {{2, "未发现问题", "2026-03-05", ""}},
       [&](size_t row, std::vector<std::string>& cells) {
         // Replaces the whole row, draw time included. The time is what gives the row away, so the
         // message quotes both times.
         if (row == 2) cells = otherSheet[1];
       },
       "第5行：抽查时间“" + otherSheet[1][0] + "”不是本次抽取（" + sheet[1][0] + "）"},
      {"an entity not in the draw",
       {{3, "未发现问题", "2026-03-05", ""}},
       [&](size_t row, std::vector<std::string>& cells) {
         // Changes only the number in column 6. The name still fits the draw, yet the row must be
         // refused, so the name alone does not decide the match.
         if (row == 3) cells[6] = "91440101MA5XXXXXXX";
       },
       "第6行：单位“" + sheet[4][5] + "”（91440101MA5XXXXXXX）不在本次抽取中"},
      {"a result without its kind", {{3, "", "2026-03-05", "已检查"}}, nullptr, "第6行：请填写检查结果"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Fill> fills = good;
    fills.insert(fills.end(), c.fills.begin(), c.fills.end());
    const auto answer = Upload("/imptResults", id, Filled(sheet, fills, c.edit));
    EXPECT_FALSE(answer["success"].get<bool>());
    EXPECT_EQ("导入失败：以下各行不能录入，本次上传的结果均未保存", answer["msg"]);
    // Exactly one refusal: the good rows are not listed, although they are not stored either.
    EXPECT_EQ(Json::array({c.refusal}), answer["data"]["Refusals"]) << last_body_;
    EXPECT_EQ("", StoredResults());
  }
  // Not a workbook of results at all; a file that is no workbook; no such draw.
  EXPECT_EQ("未找到表头“检查结果”：请使用本次抽取导出的工作簿",
            Upload("/imptResults", id, xlsx::testing::BuildTextSheet({{"序号", "单位名称"}}))["msg"]);
  // Each of these fails before any row is judged and has a message of its own. A sheet with no
  // result filled in is likewise refused, not answered as an import of 0 entities.
  EXPECT_EQ("文件不包含有效的Excel", Upload("/imptResults", id, "not a workbook")["msg"]);
  EXPECT_EQ("无效的ID", Upload("/imptResults", "999", Filled(sheet, good))["msg"]);
  EXPECT_EQ("工作簿中没有填写检查结果的行", Upload("/imptResults", id, Filled(sheet, {}))["msg"]);
  EXPECT_EQ("", StoredResults());
}

TEST_F(ResultsTest, PublicationListHoldsTheStoredResults) {
  // Saved with spaces at both ends to show that they are cut off; the list below must carry the
  // trimmed name.
  ASSERT_TRUE(Call("/saveCfg", {{"ORG_NAME", " 某市市场监督管理局 "}})["success"].get<bool>()) << last_body_;
  EXPECT_EQ("某市市场监督管理局", Call("/cfgs")["data"]["ORG_NAME"]);
  const std::string id = Draw(2, 2);
  ASSERT_TRUE(
      Call("/saveTask",
           {{"id", id}, {"name", "2026年第一批"}, {"items", "年报"}, {"endDate", "2026-03-04"}})["success"]
          .get<bool>());
  const Json rows = Results(id);
  // Rows 1 and 2, the last of group 1 and the first of group 2; rows 0 and 3 stay without a
  // result.
  ASSERT_TRUE(Call("/saveResult",
                   {{"hisId", id}, {"merchantIds", Ids(rows, 1, 3)}, {"kind", "未发现问题"}})["success"]
                  .get<bool>());
  // One value for the whole draw, repeated in the last column of each row of the list.
  const std::string hash = Call("/task", {{"id", id}})["data"]["ProofHash"];
  EXPECT_EQ(64u, hash.size());

  const Rows list = ReadSheet(Download("/exportPublic", {{"id", id}}), 0);
  ASSERT_EQ(3u, list.size());  // only the entities with a result
  EXPECT_EQ(exporting::PublicListHeader(), list[0]);
  // `i` serves as list row, as running number and as index into `rows` at once. That works only
  // because the entities with a result are rows 1 and 2; another choice above would need a mapping
  // here.
  for (size_t i = 1; i < list.size(); ++i) {
    const Json& r = rows[i];
    EXPECT_EQ(
        (std::vector<std::string>{std::to_string(i), r["Name"], r["Number"], "2026年第一批", "不定向抽查",
                                  "年报", "某市市场监督管理局", "2026-03-04", "未发现问题", hash}),
        list[i]);
  }
  // By days, as the other exports; then marked published.
  EXPECT_EQ(list, ReadSheet(Download("/exportPublic", {{"from", Today()}, {"to", Today()}}), 0));
  EXPECT_EQ("无效的ID", Call("/exportPublic", {{"id", "999"}})["msg"]);
  // Only the two with a result are marked. The second call finds none left to mark, so a later
  // date does not replace the first one.
  EXPECT_EQ("已将2户标记为已公示", Call("/markPublished", {{"id", id}, {"date", "2026-03-20"}})["msg"]);
  EXPECT_EQ("已将0户标记为已公示", Call("/markPublished", {{"id", id}, {"date", "2026-03-21"}})["msg"]);
  EXPECT_EQ("公示日期格式应为 yyyy-MM-dd", Call("/markPublished", {{"id", id}, {"date", "3月20日"}})["msg"]);
  // The end date is long past: the two without a result are overdue.
  EXPECT_EQ((std::vector<std::string>{"逾期", "已公示", "已公示", "逾期"}), Statuses(id));
}

// A file of an earlier release: its draws gain the new tables at start-up and
// show 待检查.
TEST_F(ResultsTest, AnOlderFileGainsTheTablesAndItsDrawsAreToBeChecked) {
  const std::string id = Draw(2, 3);
  // Dropping the five tables leaves the draw itself in place, which is the state to be upgraded.
  for (const char* t : {"draw_tasks", "result_kinds", "entity_results", "result_log", "work_calendar"})
    draw_testing::Exec(std::string("DROP TABLE ") + t);
  draw_testing::Exec("DELETE FROM configs WHERE name = 'ORG_NAME'");
  // Has to create the tables again, fill in the standard kinds and restore the missing setting as
  // empty, all of which is checked below.
  ASSERT_TRUE(store::PrepareDatabase().ok());
  EXPECT_EQ(std::vector<std::string>(6, "待检查"), Statuses(id));
  EXPECT_EQ(store::StandardResultKinds().size(), Call("/resultKinds")["data"].size());
  EXPECT_EQ("", Call("/cfgs")["data"]["ORG_NAME"]);
  // Without a task row there is no end date, so all six entities are pending and none can be due
  // soon or overdue.
  EXPECT_EQ((std::vector<int64_t>{6, 0, 0}),
            (std::vector<int64_t>{Call("/due")["data"]["Pending"], Call("/due")["data"]["DueSoon"],
                                  Call("/due")["data"]["Overdue"]}));
}

// A backup holds the results, their log and the calendar; restored, they are
// as they were (a retired kind stays retired) and the log is still append-only.
TEST_F(ResultsTest, ABackupRestoredBringsBackResultsAndTheirLog) {
  const std::string id = Draw(1, 2);
  const Json rows = Results(id);
  ASSERT_TRUE(Call("/saveResult",
                   {{"hisId", id}, {"merchantIds", Ids(rows, 0, 1)}, {"kind", "未发现问题"}})["success"]
                  .get<bool>());
  ASSERT_TRUE(Call("/saveCalendar", {{"date", "2026-10-01"}, {"type", "休"}})["success"].get<bool>());
  // The fifth kind, not in use by the result saved above; otherwise its removal would be refused.
  const std::string retired = std::to_string(Call("/resultKinds")["data"][4]["ID"].get<uint64_t>());
  ASSERT_TRUE(Call("/saveResultKind", {{"id", retired}, {"remove", "1"}})["success"].get<bool>());
  auto backup = Call("/backup");
  ASSERT_TRUE(backup["success"].get<bool>()) << last_body_;
  // Nothing is written between the backup and this line, so the text describes what the backup
  // holds.
  const std::string before = StoredResults();

  // Changes the first entity and adds a result for the second. The restore has to undo both, along
  // with their log entries.
  ASSERT_TRUE(
      Call("/saveResult",
           {{"hisId", id}, {"merchantIds", Ids(rows, 0, 2)}, {"kind", "发现问题已责令改正"}})["success"]
          .get<bool>());
  ASSERT_TRUE(Call("/restore", {{"name", backup["data"].get<std::string>()}})["success"].get<bool>())
      << last_body_;
  EXPECT_EQ(before, StoredResults());
  // The second entity's result came after the backup, so it is to be checked again.
  EXPECT_EQ((std::vector<std::string>{"已录入", "待检查"}), Statuses(id));
  EXPECT_EQ(1u, Call("/calendar")["data"].size());
  // One fewer than the standard kinds: preparing the restored file must not bring the retired one
  // back.
  EXPECT_EQ(store::StandardResultKinds().size() - 1, Call("/resultKinds")["data"].size());
  // Opened after the restore, so the statement runs against the restored file.
  auto db = store::OpenDb();
  ASSERT_TRUE(db.ok());
  EXPECT_ANY_THROW((*db)->exec("DELETE FROM result_log"));
}

// A write that fails part way (the log, then the commit) stores nothing and
// says so; the database being unreachable is told apart.
TEST_F(ResultsTest, AFailedWriteStoresNothing) {
  const std::string id = Draw(2, 2);
  const Json rows = Results(id);
  // Row 0 is stored before the fault, rows 1 to 3 are not, so the failing call has both a row to
  // update and rows to insert. In the second and third round the first save changes nothing and
  // still has to succeed.
  for (const char* step : {"INSERT result_log", "UPDATE entity_results", "COMMIT"}) {
    SCOPED_TRACE(step);
    // The second set changes rows the first one stored.
    ASSERT_TRUE(Call("/saveResult",
                     {{"hisId", id}, {"merchantIds", Ids(rows, 0, 1)}, {"kind", "未发现问题"}})["success"]
                    .get<bool>());
    const std::string before = StoredResults();
    {
      // Lives only inside these braces, so that StoredResults below reads without faults. Marking
      // as published is expected to fail at each of the three steps too, as it also writes rows,
      // log and commit.
      store::FaultPlan plan({step});
      EXPECT_EQ("保存失败", Call("/saveResult", {{"hisId", id},
                                                 {"merchantIds", Ids(rows, 0, 4)},
                                                 {"kind", "发现问题已责令改正"}})["msg"]);
      EXPECT_EQ("保存失败", Call("/markPublished", {{"id", id}, {"date", "2026-04-01"}})["msg"]);
    }
    EXPECT_EQ(before, StoredResults());
  }
  {
    // Every step fails as unavailable. A route that only reads is enough to show the separate
    // message.
    store::FaultPlan plan({"*"}, base::ErrorKind::kUnavailable);
    EXPECT_EQ("数据库连接失败", Call("/due")["msg"]);
  }
}

TEST_F(ResultsTest, CalendarByHandAndFromAFile) {
  // Date and type joined, in the order of the answer, which is by date and not by time of entry.
  auto days = [&] {
    std::vector<std::string> out;
    const Json list = Call("/calendar")["data"];
    for (const auto& d : list) out.push_back(d["Date"].get<std::string>() + d["Type"].get<std::string>());
    return out;
  };
  EXPECT_EQ("保存成功", Call("/saveCalendar", {{"date", "2026-10-01"}, {"type", "休"}})["msg"]);
  EXPECT_EQ("类型应为“休”或“班”", Call("/saveCalendar", {{"date", "2026-10-02"}, {"type", "假"}})["msg"]);
  EXPECT_EQ("日期格式应为 yyyy-MM-dd", Call("/saveCalendar", {{"date", "10月2日"}, {"type", "休"}})["msg"]);
  // The two refused calls in between have stored nothing.
  EXPECT_EQ((std::vector<std::string>{"2026-10-01休"}), days());

  // Text as Notepad writes it: a BOM, CRLF, a title line, several separators.
  auto text = Upload("/imptCalendar", "",
                     "\xEF\xBB\xBF日期 类型\r\n2026-10-02 休\r\n2026/10/3,休\r\n\r\n2026年9月27日\t班\r\n",
                     "holidays.txt");
  EXPECT_EQ("已导入3个日期", text["msg"]) << last_body_;
  // The title and the blank line are not counted. 2026-10-01, entered by hand before, is still
  // there: an import adds to the calendar and does not replace it.
  EXPECT_EQ((std::vector<std::string>{"2026-09-27班", "2026-10-01休", "2026-10-02休", "2026-10-03休"}),
            days());
  // A bad line refuses the whole file.
  auto bad = Upload("/imptCalendar", "", "2026-10-04 休\n2026-10-05\n十月六日 休\n", "holidays.txt");
  // Lines are numbered from 1 and every bad one is listed, not just the first. The good first line
  // is not stored either, so four days remain.
  EXPECT_EQ(Json::array({"第2行：日期后应写“休”或“班”", "第3行：日期“十月六日”无法识别"}),
            bad["data"]["Refusals"]);
  EXPECT_EQ(4u, days().size());
  // A one-column workbook of date cells and their type in the next column.
  const std::string book = xlsx::testing::BuildXlsx([](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* f = workbook_add_format(wb);
    format_set_num_format(f, "yyyy-mm-dd");
    lxw_datetime a = {2027, 1, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 0, &a, f);
    worksheet_write_string(ws, 0, 1, "休", nullptr);
    // Here date and type share one text cell, while the row above has them in two cells; both
    // forms must be read from the same sheet.
    worksheet_write_string(ws, 1, 0, "2027-01-04 班", nullptr);
  });
  EXPECT_EQ("已导入2个日期", Upload("/imptCalendar", "", book)["msg"]) << last_body_;
  // Removing a day needs the date only, no type.
  EXPECT_EQ("删除成功", Call("/saveCalendar", {{"date", "2026-10-01"}, {"remove", "1"}})["msg"]);
  EXPECT_EQ((std::vector<std::string>{"2026-09-27班", "2026-10-02休", "2026-10-03休", "2027-01-01休",
                                      "2027-01-04班"}),
            days());
}

// Dates an office's records may hold lie within ten years of today: a
// calendar of every day from 0001 to 9999 made every deadline take seconds.
// A calendar file in GBK (Notepad's "ANSI") is read; refusals are listed up
// to a bound.
TEST_F(ResultsTest, DatesLieWithinTenYearsOfToday) {
  const std::string id = Draw(1, 2);
  // The limits move with the clock, so all years near them are computed. In 2026 the window would
  // read 2016 to 2036.
  const int year = store::Today().year;
  auto at = [&](int y, const char* rest) { return std::to_string(y) + rest; };
  const std::string window =
      "应在" + std::to_string(year - 10) + "年至" + std::to_string(year + 10) + "年之间";
  const std::string merchant = std::to_string(Results(id)[0]["MerchantID"].get<uint64_t>());
  // The upper limit is tried from both sides: 1 January eleven years on is refused, 31 December
  // ten years on is accepted. So the window runs over whole calendar years and not to the day.
  // Each route names its own field before the same text.
  struct Case {
    const char* path;
    testing_support::Params params;
    std::string msg;
  } cases[] = {
      {"/saveCalendar", {{"date", "0001-01-01"}, {"type", "休"}}, "日期0001-01-01" + window},
      {"/saveCalendar", {{"date", "9999-12-31"}, {"type", "休"}}, "日期9999-12-31" + window},
      {"/saveCalendar",
       {{"date", at(year + 11, "-01-01")}, {"type", "休"}},
       "日期" + at(year + 11, "-01-01") + window},
      {"/saveCalendar", {{"date", at(year + 10, "-12-31")}, {"type", "休"}}, "保存成功"},
      {"/saveTask", {{"id", id}, {"endDate", "9999-01-28"}}, "检查完成日期" + window},
      {"/saveResult",
       {{"hisId", id}, {"merchantIds", merchant}, {"kind", "未发现问题"}, {"date", "1900-01-01"}},
       "检查日期" + window},
      {"/markPublished", {{"id", id}, {"date", at(year - 11, "-06-01")}}, "公示日期" + window},
  };
  for (const Case& c : cases) EXPECT_EQ(c.msg, Call(c.path, c.params)["msg"].get<std::string>()) << c.path;

  // 休 in GBK after a date; a date far off; and more bad lines than are listed.
  std::string text = at(year, "-10-08 \xD0\xDD\n") + "0001-01-01 \xD0\xDD\n";
  for (int i = 0; i < 150; ++i) text += "x\n";
  const Json bad = Upload("/imptCalendar", "", text, "holidays.txt");
  ASSERT_EQ(101u, bad["data"]["Refusals"].size()) << last_body_;
  EXPECT_EQ("第2行：日期“0001-01-01”" + window, bad["data"]["Refusals"][0]);
  EXPECT_EQ("另有51行不能读入", bad["data"]["Refusals"][100]);
  // The same GBK line alone is imported, so before it was held back only by the bad lines in its
  // file.
  EXPECT_EQ("已导入1个日期",
            Upload("/imptCalendar", "", at(year, "-10-08 \xD0\xDD\r\n"), "holidays.txt")["msg"])
      << last_body_;
}

}  // namespace
}  // namespace api
