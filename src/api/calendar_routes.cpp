// The working-day calendar: "/calendar", "/saveCalendar", "/imptCalendar".
#include <string>
#include <vector>

#include "api/common.h"
#include "api/handlers.h"
#include "api/upload.h"
#include "base/strings.h"
#include "base/work_days.h"
#include "http/envelope.h"
#include "store/result_status.h"
#include "platform/text_codec.h"
#include "http/js_result.h"
#include "http/server.h"
#include "store/calendar.h"

namespace api {
namespace {

// Walks the text one character at a time: DecodeUtf8 gives the character's length in bytes, and 0
// for a malformed one. Empty text passes. One bad byte anywhere fails the whole text, and
// imptCalendar then tries all of it as GBK.
bool IsUtf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    const size_t n = base::DecodeUtf8(s, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Sorts a store result into three answers: `done` on success, the store's own words for
// kInvalidInput, since the user can act on them, and for other failures a log entry with a general
// message.
void AnswerSaved(Res& res, const base::Status& st, const std::string& done) {
  if (st.ok()) return http::renderSucc(res, done);
  if (st.kind() == base::ErrorKind::kInvalidInput) return http::renderFail(res, st.error());
  FailWithLog(res, "保存失败", "save calendar", st.failure());
}

// One line or row: a date and 休 or 班 after it (in the same cell, or the
// next one). Empty lines are passed over, and a first line without a date
// (a title) too.
struct LineReader {
  std::vector<store::CalendarDay> days;
  std::vector<std::string> refusals;
  size_t refused = 0;  // refusals.size() and those not listed
  bool first = true;
  // Read once when the reader is made, so that all the lines of a file are held against the same
  // date window even if midnight passes during the import.
  base::CivilDate today = store::Today();

  // The most refusals an answer lists.
  static constexpr size_t kListed = 100;
  void Refuse(std::string why) {
    // The count goes on past the cap while the list stops. With 130 bad lines `refusals` holds 100
    // and `refused` is 130, from which imptCalendar writes that 30 more were not read.
    if (++refused <= kListed) refusals.push_back(std::move(why));
  }

  void Read(int64_t number, std::string_view dateText, std::string_view typeText) {
    const bool wasFirst = first;
    first = false;
    dateText = base::TrimSpace(dateText);
    typeText = base::TrimSpace(typeText);
    if (dateText.empty() && typeText.empty()) return;
    auto date = base::ParseDateText(dateText);
    if (!date) {
      if (wasFirst) return;
      Refuse("第" + std::to_string(number) + "行：日期“" + std::string(dateText) + "”无法识别");
      return;
    }
    if (!base::InDateWindow(*date, today)) {
      Refuse("第" + std::to_string(number) + "行：日期“" + std::string(dateText) + "”" +
             base::DateWindowText(today));
      return;
    }
    // The whole trimmed text must equal one of the two marks; a remark written after the mark gets
    // the line refused.
    if (typeText != store::kHoliday && typeText != store::kMakeUpDay) {
      Refuse("第" + std::to_string(number) + "行：日期后应写“休”或“班”");
      return;
    }
    // The date is stored in one form however it was typed. Repeated dates are not merged here:
    // each goes to the store and counts in the import's total.
    days.push_back({base::IsoDateText(*date), std::string(typeText)});
  }
  // "2026-10-01 休", "2026-10-01,休", "2026-10-01\t休".
  void ReadLine(int64_t number, std::string_view line) {
    line = base::TrimSpace(line);
    const size_t cut = line.find_first_of(" \t,，");
    // A line without a separator still goes through Read, which passes over an empty line or a
    // title and refuses a bare date for its missing mark.
    if (cut == std::string_view::npos) return Read(number, line, "");
    size_t rest = cut;
    while (rest < line.size() && std::string_view(" \t,").find(line[rest]) != std::string_view::npos) ++rest;
    // The full-width comma takes three bytes in UTF-8, and the loop above does not step over it.
    // For "2026-10-01，休" cut is 10 and rest becomes 13, where the mark begins.
    if (line.substr(cut, 3) == "，") rest = cut + 3;
    Read(number, line.substr(0, cut), line.substr(rest));
  }
};

}  // namespace

void calendar(const Req& req, Res& res) {
  auto days = store::ListCalendar();
  if (!days.ok()) return FailWithLog(res, "获取失败", "calendar", days.failure());
  http::Json rows = http::Json::array();
  for (const auto& d : *days) rows.push_back({{"Date", d.Date}, {"Type", d.Type}});
  http::renderSucc(res, "获取成功", std::move(rows));
}

// "date=yyyy-MM-dd&type=休|班" puts the day on the calendar; "remove=1" takes it off.
void saveCalendar(const Req& req, Res& res) {
  const std::string date = http::Param(req, "date").value_or("");
  // Tested ahead of both branches, so a removal needs a well-formed date as much as a save does.
  if (!base::ParseIsoDate(date)) return http::renderFail(res, "日期格式应为 yyyy-MM-dd");
  if (http::Param(req, "remove").value_or("") == "1")
    return AnswerSaved(res, store::RemoveCalendarDay(date), "删除成功");
  // A missing type is passed on as empty text; it is not tested here, and a kInvalidInput from the
  // store reaches the user through AnswerSaved.
  AnswerSaved(res, store::SaveCalendarDays({{date, http::Param(req, "type").value_or("")}}), "保存成功");
}

// All or nothing: the whole file is read into `reader` first, and a single refused line ends the
// import before the store is called. The user can correct the file and send it again without a
// half-imported calendar.
void imptCalendar(const Req& req, Res& res) {
  const std::string* bytes = UploadedBytes(req, res);
  if (!bytes) return;
  LineReader reader;
  // The content decides, not the file's name: an .xlsx workbook is a zip archive, and those begin
  // with "PK". Everything else is read as text.
  if (bytes->rfind("PK", 0) == 0) {
    auto book = OpenUploadedWorkbook(req, res);
    if (!book) return;
    auto st = book->Sheet(0).ForEachRow([&](const xlsx::Row& row) {
      const std::string_view a = row.Text(0);
      // With a second cell filled, the two cells are date and mark; otherwise the first cell is
      // split like a line of text, so both layouts may occur in one sheet.
      if (!row.Text(1).empty()) {
        reader.Read(row.number, a, row.Text(1));
      } else {
        reader.ReadLine(row.number, a);
      }
      return true;
    });
    if (!st.ok()) return http::renderFail(res, "文件不包含有效的Excel");
  } else {
    std::string_view text(*bytes);
    // Must go before the first line is read: a date made unreadable by these bytes would count as
    // a title there and be dropped without a refusal.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);  // the BOM Notepad writes
    // Notepad's "ANSI" on a Chinese Windows is GBK.
    std::string decoded;
    if (!IsUtf8(text)) {
      auto gbk = platform::GbkToUtf8(text);
      if (!gbk) return http::renderFail(res, "文本文件应为 UTF-8 或 GBK 编码");
      decoded = std::move(*gbk);
      // `text` is only a view, so `decoded` is declared outside this block to keep the bytes alive
      // for the loop below.
      text = decoded;
    }
    int64_t number = 0;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      // Empty lines are numbered too, so a refusal names the line an editor shows. A last line
      // without a newline is taken whole, because npos as the length reaches to the end.
      reader.ReadLine(++number, text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }
  if (!reader.refusals.empty()) {
    if (reader.refused > reader.refusals.size())
      reader.refusals.push_back("另有" + std::to_string(reader.refused - reader.refusals.size()) +
                                "行不能读入");
    http::JsResult failed;
    failed.Msg = "导入失败：以下各行不能读入，日历未改变";
    failed.Data = {{"Refusals", reader.refusals}};
    return http::renderJson(res, failed);
  }
  // Reached without refusals, so the file held nothing but empty lines and perhaps a title.
  if (reader.days.empty()) return http::renderFail(res, "文件中没有日期");
  auto st = store::SaveCalendarDays(reader.days);
  if (!st.ok()) return AnswerSaved(res, st, "");
  http::renderSucc(res, "已导入" + std::to_string(reader.days.size()) + "个日期", reader.days.size());
}

}  // namespace api
