/*
 * Derives an entity's state from flags and dates at the time of asking. PublishDeadline turns the
 * end date into the day that the other functions compare with today, and CountDue applies the same
 * rules to whole draws by arithmetic on their totals.
 */
#include "store/result_status.h"

namespace store {

std::optional<base::CivilDate> PublishDeadline(const std::string& endDate, const base::WorkCalendar& cal) {
  auto end = base::ParseIsoDate(endDate);
  if (!end) return std::nullopt;
  return cal.AddWorkingDays(*end, base::kPublishWorkingDays);
}

const char* ResultStatus(bool hasResult, bool published, const std::optional<base::CivilDate>& deadline,
                         const base::CivilDate& today) {
  // The order decides: publication wins over a passed deadline, which in turn hides an entered
  // result.
  if (published) return kStatusPublished;
  if (deadline && today > *deadline) return kStatusOverdue;
  return hasResult ? kStatusEntered : kStatusPending;
}

bool IsDueSoon(bool published, const std::optional<base::CivilDate>& deadline, const base::CivilDate& today,
               const base::WorkCalendar& cal) {
  if (published || !deadline || today > *deadline) return false;
  return *deadline <= cal.AddWorkingDays(today, base::kDueSoonWorkingDays);
}

DueCounts CountDue(const std::vector<DrawProgress>& draws, const base::WorkCalendar& cal,
                   const base::CivilDate& today) {
  DueCounts out;
  for (const DrawProgress& d : draws) {
    const auto deadline = PublishDeadline(d.EndDate, cal);
    // With 8 drawn, 2 entered and 1 published, open is 7: past the deadline 7 are overdue, before
    // it 5 are pending.
    const int64_t open = d.Total - d.Published;
    if (deadline && today > *deadline) {
      out.overdue += open;
      continue;
    }
    out.pending += d.Total - d.Entered - d.Published;
    if (IsDueSoon(false, deadline, today, cal)) out.dueSoon += open;
  }
  return out;
}

base::CivilDate Today() {
  const auto p = base::DateTime::Now().Local();
  return base::CivilDate{p.year, p.month, p.day};
}

}  // namespace store
