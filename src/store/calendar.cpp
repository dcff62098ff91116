/*
 * Stores the exceptions to the Monday-Friday week and turns them into the calendar that
 * working-day arithmetic uses. Reads borrow a pooled handle, while each change opens its own and
 * runs in one transaction. LoadWorkCalendar builds on ListCalendar, so it reads the table afresh
 * on each call.
 */
#include "store/calendar.h"

#include "base/work_days.h"
#include "store/result_status.h"

#include "store/internal/db.h"
#include "store/internal/repo.h"

namespace store {

base::Result<std::vector<CalendarDay>> ListCalendar() {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  try {
    std::vector<CalendarDay> out;
    // ISO text sorts as dates do. The statement ends with this block, before the handle goes back
    // to the idle pool.
    SQLite::Statement st(**db, "SELECT day, type FROM work_calendar ORDER BY day");
    while (st.executeStep()) out.push_back({st.getColumn(0).getString(), st.getColumn(1).getString()});
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// All days are checked before the database is opened, so a bad last entry costs no write. When a
// date is repeated in the list, its last type stays.
base::Status SaveCalendarDays(const std::vector<CalendarDay>& days) {
  for (const CalendarDay& d : days) {
    const auto day = base::ParseIsoDate(d.Date);
    if (!day) return base::Err("日期格式应为 yyyy-MM-dd: " + d.Date, base::ErrorKind::kInvalidInput);
    if (!base::InDateWindow(*day, Today()))
      return base::Err("日期" + d.Date + base::DateWindowText(Today()), base::ErrorKind::kInvalidInput);
    if (d.Type != kHoliday && d.Type != kMakeUpDay)
      return base::Err("类型应为“休”或“班”", base::ErrorKind::kInvalidInput);
  }
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    SQLite::Statement put(d, "INSERT OR REPLACE INTO work_calendar (day, type) VALUES (?, ?)");
    for (const CalendarDay& day : days) {
      // A statement that has run must be reset before SQLite accepts new bindings.
      put.reset();
      put.bind(1, day.Date);
      put.bind(2, day.Type);
      put.exec();
    }
    return base::Status::Ok();
  });
}

base::Status RemoveCalendarDay(const std::string& date) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    SQLite::Statement del(d, "DELETE FROM work_calendar WHERE day = ?");
    del.bind(1, date);
    del.exec();
    return base::Status::Ok();
  });
}

base::Result<base::WorkCalendar> LoadWorkCalendar() {
  auto days = ListCalendar();
  if (!days.ok()) return days.failure();
  // Any type other than kMakeUpDay counts as a holiday.
  std::vector<base::CivilDate> holidays, workdays;
  for (const CalendarDay& d : *days) {
    auto date = base::ParseIsoDate(d.Date);
    if (!date) continue;  // only dates are stored; a row from elsewhere is passed over
    (d.Type == kMakeUpDay ? workdays : holidays).push_back(*date);
  }
  return base::WorkCalendar(holidays, workdays);
}

}  // namespace store
