#include "store/result_status.h"

#include <gtest/gtest.h>

namespace {

base::CivilDate Day(const char* iso) { return base::ParseIsoDate(iso).value(); }

// 2026-03-04 + 20 working days = 2026-04-01 (a Wednesday).
TEST(ResultStatus, EachStateFromResultPublicationAndDeadline) {
  const auto deadline = store::PublishDeadline("2026-03-04", base::WorkCalendar());
  ASSERT_TRUE(deadline);
  EXPECT_EQ("2026-04-01", base::IsoDateText(*deadline));
  EXPECT_FALSE(store::PublishDeadline("", base::WorkCalendar()));
  struct Case {
    bool result, published, withDeadline;
    const char* today;
    const char* want;
  } const cases[] = {
      {false, false, false, "2030-01-01", "待检查"},  // no end date: never overdue
      {true, false, false, "2030-01-01", "已录入"},   //
      {false, false, true, "2026-04-01", "待检查"},   // the deadline day itself is in time
      {true, false, true, "2026-04-01", "已录入"},    //
      {false, false, true, "2026-04-02", "逾期"},     // the day after: overdue, entered or not
      {true, false, true, "2026-04-02", "逾期"},      //
      {true, true, true, "2026-04-02", "已公示"},     // published stays published
      {false, true, true, "2026-04-02", "已公示"},    // ... also after its result was taken back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.want) + " " + c.today);
    const auto d = c.withDeadline ? deadline : std::nullopt;
    EXPECT_EQ(c.want, std::string(store::ResultStatus(c.result, c.published, d, Day(c.today))));
  }
}

TEST(CountDue, SumsTheDrawsByTheirDeadlines) {
  const base::WorkCalendar cal;
  auto draw = [](const char* end, int64_t total, int64_t entered, int64_t published) {
    store::DrawProgress p;
    p.EndDate = end;
    p.Total = total;
    p.Entered = entered;
    p.Published = published;
    return p;
  };
  // Today 2026-03-25 (a Wednesday): 5 working days later is 2026-04-01.
  const std::vector<store::DrawProgress> draws = {
      draw("", 10, 3, 2),           // no end date: 5 pending
      draw("2026-03-04", 8, 2, 1),  // deadline 2026-04-01, within 5 days: 5 pending, 7 due soon
      draw("2026-03-05", 6, 0, 0),  // deadline 2026-04-02: 6 pending, not yet due soon
      draw("2026-02-02", 4, 1, 1),  // deadline long past: 3 overdue
      draw("2026-02-02", 4, 0, 4),  // ... all published: nothing
  };
  const store::DueCounts d = store::CountDue(draws, cal, Day("2026-03-25"));
  EXPECT_EQ(5 + 5 + 6, d.pending);
  EXPECT_EQ(7, d.dueSoon);
  EXPECT_EQ(3, d.overdue);
}

}  // namespace
