// The status of a drawn entity's result and the due counts, from the stored
// results, the task's end date, the working-day calendar and today. Pure;
// safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/work_days.h"
#include "store/results.h"

namespace store {

inline constexpr const char* kStatusPending = "待检查";
inline constexpr const char* kStatusEntered = "已录入";
inline constexpr const char* kStatusPublished = "已公示";
inline constexpr const char* kStatusOverdue = "逾期";
// Not a status of its own: the filter of the entities not yet published whose
// deadline is within kDueSoonWorkingDays.
inline constexpr const char* kFilterDueSoon = "即将到期";

// 公示截止日: the end date (yyyy-MM-dd) plus kPublishWorkingDays working
// days; nullopt while the end date is not set.
std::optional<base::CivilDate> PublishDeadline(const std::string& endDate, const base::WorkCalendar& cal);

// 已公示 once published; otherwise 逾期 after the deadline; otherwise
// 已录入 with a result and 待检查 without.
const char* ResultStatus(bool hasResult, bool published, const std::optional<base::CivilDate>& deadline,
                         const base::CivilDate& today);

// Whether an entity not yet published, not overdue, has its deadline within
// kDueSoonWorkingDays working days of today.
bool IsDueSoon(bool published, const std::optional<base::CivilDate>& deadline, const base::CivilDate& today,
               const base::WorkCalendar& cal);

struct DueCounts {
  int64_t pending = 0;  // no result yet, not overdue
  int64_t dueSoon = 0;  // IsDueSoon
  int64_t overdue = 0;  // 逾期
};

DueCounts CountDue(const std::vector<DrawProgress>& draws, const base::WorkCalendar& cal,
                   const base::CivilDate& today);

// Today's date on this machine.
base::CivilDate Today();

}  // namespace store
