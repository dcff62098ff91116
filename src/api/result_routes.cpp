/*
 * Answers requests about a draw's task, the check results of its entities and their publishing.
 * The handlers keep no state between requests: they read parameters, call the store and render
 * JSON. Store failures go through AnswerFailure where the store's own words may reach the user,
 * and straight to FailWithLog elsewhere. Due states are worked out at request time from the task's
 * end date, the work calendar and today's date, so an answer can change from one day to the next
 * without a write.
 */
#include <optional>
#include <string>
#include <vector>

#include "api/common.h"
#include "api/handlers.h"
#include "api/upload.h"
#include "base/strings.h"
#include "http/envelope.h"
#include "http/js_result.h"
#include "http/server.h"
#include "import/results.h"
#include "log/log.h"
#include "store/calendar.h"
#include "store/history.h"
#include "store/result_status.h"
#include "store/results.h"

namespace api {
namespace {

constexpr const char* kReadFailed = "获取失败";
constexpr const char* kSaveFailed = "保存失败";

// The draw named by `name`; 0 (no draw) when absent or not a number.
uint64_t IdParam(const Req& req, const char* name) {
  return base::ParseUint64(http::Param(req, name).value_or("")).value_or(0);
}

// No date gives an empty text, so "Deadline" is a string in the JSON either way.
std::string DateText(const std::optional<base::CivilDate>& d) { return d ? base::IsoDateText(*d) : ""; }

// A failed store call: the refusal's own words for input refused, "无效的ID"
// for a draw that is not there, otherwise `userMsg` (logged).
void AnswerFailure(Res& res, const std::string& userMsg, const std::string& what, const base::Error& error) {
  // The two refusals return before FailWithLog, so only the remaining kinds of failure are logged
  // here.
  if (error.kind == base::ErrorKind::kInvalidInput) return http::renderFail(res, error.message);
  if (error.kind == base::ErrorKind::kNotFound) return http::renderFail(res, error.message);
  FailWithLog(res, userMsg, what, error);
}

// An empty list gives an empty text; "甲" and "乙" give "甲、乙".
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : "、") + t;
  return out;
}

// The statuses "/results" filters by.
bool IsStatusFilter(const std::string& s) {
  for (const char* known : {store::kStatusPending, store::kStatusEntered, store::kStatusPublished,
                            store::kStatusOverdue, store::kFilterDueSoon}) {
    if (s == known) return true;
  }
  return false;
}

// "1,2,3" as ids; nullopt when empty or any item is not a whole number above 0.
std::optional<std::vector<uint64_t>> IdList(const std::string& text) {
  std::vector<uint64_t> ids;
  for (const std::string& part : base::Split(text, ',')) {
    auto id = base::ParseUint64(base::TrimSpace(part));
    // One bad item refuses the whole list: "1, 2" gives 1 and 2, but "1,0,3" gives nullopt rather
    // than 1 and 3. Repeated ids are kept.
    if (!id || *id == 0) return std::nullopt;
    ids.push_back(*id);
  }
  if (ids.empty()) return std::nullopt;
  return ids;
}

}  // namespace

void task(const Req& req, Res& res) {
  auto t = store::GetTask(IdParam(req, "id"));
  if (!t.ok()) return AnswerFailure(res, kReadFailed, "task", t.failure());
  // The calendar serves only the deadline, yet failing to load it fails the whole answer instead
  // of leaving the deadline blank.
  auto cal = store::LoadWorkCalendar();
  if (!cal.ok()) return FailWithLog(res, kReadFailed, "calendar", cal.failure());
  http::renderSucc(res, "获取成功",
                   {{"ID", t->HisID},
                    {"Name", t->Name},
                    {"Kind", t->Kind},
                    {"Items", t->Items},
                    {"Method", t->Method},
                    {"EndDate", t->EndDate},
                    {"Deadline", DateText(store::PublishDeadline(t->EndDate, *cal))},
                    {"DrawTime", t->DrawTime.ToRfc3339()},
                    {"ProofHash", t->ProofHash}});
}

void saveTask(const Req& req, Res& res) {
  store::TaskChange c;
  // The parameters are handed over as optionals, without value_or, so that the store can tell a
  // field that was not sent from one sent empty.
  c.name = http::Param(req, "name");
  c.kind = http::Param(req, "kind");
  c.items = http::Param(req, "items");
  c.method = http::Param(req, "method");
  c.endDate = http::Param(req, "endDate");
  if (auto st = store::SaveTask(IdParam(req, "id"), c); !st.ok())
    return AnswerFailure(res, kSaveFailed, "save task", st.failure());
  http::renderSucc(res, "保存成功");
}

constexpr const char* kBadStatus = "无效的状态：应为待检查、已录入、已公示、逾期或即将到期";

void results(const Req& req, Res& res) {
  const std::string filter = http::Param(req, "status").value_or("");
  // An unknown filter is refused before anything is loaded; otherwise it would match no row and
  // look like a draw without results.
  if (!filter.empty() && !IsStatusFilter(filter)) return http::renderFail(res, kBadStatus);
  auto loaded = store::LoadResults(IdParam(req, "id"));
  if (!loaded.ok()) return AnswerFailure(res, kReadFailed, "results", loaded.failure());
  auto cal = store::LoadWorkCalendar();
  if (!cal.ok()) return FailWithLog(res, kReadFailed, "calendar", cal.failure());
  const auto deadline = store::PublishDeadline(loaded->task.EndDate, *cal);
  // All rows share one task and so one deadline; reading today once keeps them on the same day
  // even if midnight passes during the loop.
  const base::CivilDate today = store::Today();
  http::Json rows = http::Json::array();
  for (const store::EntityResult& r : loaded->rows) {
    const bool published = !r.PublishedOn.empty();
    const std::string status = store::ResultStatus(!r.Kind.empty(), published, deadline, today);
    const bool dueSoon = store::IsDueSoon(published, deadline, today, *cal);
    // Due soon is a flag beside the status, not one of its values, so a row passes either by its
    // status or, under kFilterDueSoon, by the flag.
    if (!filter.empty() && filter != status && !(filter == store::kFilterDueSoon && dueSoon)) continue;
    rows.push_back({{"MerchantID", r.MerchantID},
                    {"Name", r.Name},
                    {"Number", r.Number},
                    {"Deleted", r.Deleted},
                    {"Group", r.Group},
                    {"Leader", r.Leader},
                    {"Inspectors", Joined(r.Inspectors)},
                    {"Kind", r.Kind},
                    {"CheckedOn", r.CheckedOn},
                    {"Note", r.Note},
                    {"Status", status},
                    {"PublishedOn", r.PublishedOn},
                    {"DueSoon", dueSoon}});
  }
  http::renderSucc(res, "获取成功", std::move(rows));
}

void saveResult(const Req& req, Res& res) {
  auto ids = IdList(http::Param(req, "merchantIds").value_or(""));
  // An absent list and a malformed one get the same message.
  if (!ids) return http::renderFail(res, "请选择要录入结果的单位");
  std::vector<store::ResultChange> changes;
  // Each id gets the same kind, date and note, again as optionals, and the changes go to the store
  // in one call rather than one by one.
  for (uint64_t id : *ids) {
    store::ResultChange c;
    c.merchantId = id;
    c.kind = http::Param(req, "kind");
    c.checkedOn = http::Param(req, "date");
    c.note = http::Param(req, "note");
    changes.push_back(std::move(c));
  }
  auto set = store::SetResults(IdParam(req, "hisId"), changes);
  if (!set.ok()) return AnswerFailure(res, kSaveFailed, "save results", set.failure());
  // The number is the one the store reports, not the length of the list sent.
  http::renderSucc(res, "已保存" + std::to_string(*set) + "户检查结果", *set);
}

void resultLog(const Req& req, Res& res) {
  auto log = store::ResultLog(IdParam(req, "hisId"), IdParam(req, "merchantId"));
  // Failures of any kind get the general text here and are logged.
  if (!log.ok()) return FailWithLog(res, kReadFailed, "result log", log.failure());
  http::Json rows = http::Json::array();
  for (const auto& e : *log)
    rows.push_back({{"Time", e.Time.ToRfc3339()}, {"What", e.What}, {"Old", e.Old}, {"New", e.New}});
  http::renderSucc(res, "获取成功", std::move(rows));
}

void imptResults(const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  const uint64_t id = IdParam(req, "id");
  auto book = OpenUploadedWorkbook(req, res);
  if (!book) return;
  auto out = import::ImportResults(id, *book);
  if (!out.ok()) return AnswerFailure(res, "导入失败", "import results", out.failure());
  // The outcomes are tested from the most general to the most particular: a header not found, then
  // rows refused, then no row filled in. Only a workbook past all three is answered as a success.
  if (!out->missingHeader.empty())
    return http::renderFail(res, "未找到表头“" + out->missingHeader + "”：请使用本次抽取导出的工作簿");
  if (!out->refusals.empty()) {
    // The refused rows travel as Data beside the message, so the result is built by hand instead
    // of through renderFail, which is given only a message here.
    http::JsResult failed;
    failed.Msg = "导入失败：以下各行不能录入，本次上传的结果均未保存";
    failed.Data = {{"Refusals", out->refusals}};
    return http::renderJson(res, failed);
  }
  if (out->rows == 0) return http::renderFail(res, "工作簿中没有填写检查结果的行");
  http::renderSucc(res, "已录入" + std::to_string(out->set) + "户检查结果",
                   {{"Set", out->set}, {"Rows", out->rows}});
}

void markPublished(const Req& req, Res& res) {
  const std::string date = http::Param(req, "date").value_or("");
  // No date, or an empty one, means today. A date sent goes to the store as typed, and a refusal
  // comes back through AnswerFailure.
  auto n = store::MarkPublished(IdParam(req, "id"), date.empty() ? base::IsoDateText(store::Today()) : date);
  if (!n.ok()) return AnswerFailure(res, kSaveFailed, "mark published", n.failure());
  http::renderSucc(res, "已将" + std::to_string(*n) + "户标记为已公示", *n);
}

void resultKinds(const Req& req, Res& res) {
  auto kinds = store::ListResultKinds();
  if (!kinds.ok()) return FailWithLog(res, kReadFailed, "result kinds", kinds.failure());
  http::Json rows = http::Json::array();
  for (const auto& k : *kinds) rows.push_back({{"ID", k.ID}, {"Name", k.Name}, {"Uses", k.Uses}});
  http::renderSucc(res, "获取成功", std::move(rows));
}

// "name=…" adds a kind; "id=N&remove=1" retires one no result uses.
void saveResultKind(const Req& req, Res& res) {
  // Only the exact text "1" retires a kind; with any other value the request is taken as an add
  // and "id" is ignored.
  if (http::Param(req, "remove").value_or("") == "1") {
    if (auto st = store::RetireResultKind(IdParam(req, "id")); !st.ok())
      return AnswerFailure(res, kSaveFailed, "retire result kind", st.failure());
    return http::renderSucc(res, "删除成功");
  }
  auto added = store::AddResultKind(http::Param(req, "name").value_or(""));
  if (!added.ok()) return AnswerFailure(res, kSaveFailed, "add result kind", added.failure());
  http::renderSucc(res, "保存成功", {{"ID", added->ID}, {"Name", added->Name}, {"Uses", 0}});
}

// Every draw with its counts; with `status`, those with an entity of it.
void resultDraws(const Req& req, Res& res) {
  const std::string filter = http::Param(req, "status").value_or("");
  if (!filter.empty() && !IsStatusFilter(filter)) return http::renderFail(res, kBadStatus);
  auto draws = store::ListDrawProgress();
  if (!draws.ok()) return FailWithLog(res, kReadFailed, "draw progress", draws.failure());
  auto cal = store::LoadWorkCalendar();
  if (!cal.ok()) return FailWithLog(res, kReadFailed, "calendar", cal.failure());
  const base::CivilDate today = store::Today();
  http::Json rows = http::Json::array();
  for (const store::DrawProgress& d : *draws) {
    // A list of one draw gives that draw's own counts; "due" passes the whole list to the same
    // function for the totals.
    const store::DueCounts due = store::CountDue({d}, *cal, today);
    // A draw's entities share one deadline, so entered results are not shown as such once anything
    // is overdue. With 4 entered and 7 overdue "Entered" is 0; with none overdue it is 4.
    const int64_t entered = due.overdue > 0 ? 0 : d.Entered;
    const int64_t counts[] = {due.pending, entered, d.Published, due.overdue, due.dueSoon};
    // The names stand in the order of `counts`, as the loop below pairs them by index. A further
    // status needs an entry in both arrays, a larger loop bound and a place in IsStatusFilter.
    const char* names[] = {store::kStatusPending, store::kStatusEntered, store::kStatusPublished,
                           store::kStatusOverdue, store::kFilterDueSoon};
    bool match = filter.empty();
    // Without a filter every draw matches. With one, the adjusted count decides: filtering by
    // kStatusEntered leaves out the draw with 4 entered and 7 overdue, since its count there is 0.
    for (int i = 0; i < 5; ++i) match = match || (filter == names[i] && counts[i] > 0);
    if (!match) continue;
    rows.push_back({{"ID", d.HisID},
                    {"DrawTime", d.DrawTime.ToRfc3339()},
                    {"Name", d.Name},
                    {"EndDate", d.EndDate},
                    {"Deadline", DateText(store::PublishDeadline(d.EndDate, *cal))},
                    {"Total", d.Total},
                    {"Pending", due.pending},
                    {"Entered", entered},
                    {"Published", d.Published},
                    {"Overdue", due.overdue},
                    {"DueSoon", due.dueSoon}});
  }
  http::renderSucc(res, "获取成功", std::move(rows));
}

void due(const Req& req, Res& res) {
  auto draws = store::ListDrawProgress();
  if (!draws.ok()) return FailWithLog(res, kReadFailed, "draw progress", draws.failure());
  auto cal = store::LoadWorkCalendar();
  if (!cal.ok()) return FailWithLog(res, kReadFailed, "calendar", cal.failure());
  // Sums over all draws; the request's parameters play no part.
  const store::DueCounts d = store::CountDue(*draws, *cal, store::Today());
  http::renderSucc(res, "获取成功", {{"Pending", d.pending}, {"DueSoon", d.dueSoon}, {"Overdue", d.overdue}});
}

}  // namespace api
