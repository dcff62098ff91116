#include "base/work_days.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

base::CivilDate Day(const char* iso) { return base::ParseIsoDate(iso).value(); }

std::vector<base::CivilDate> Days(const std::vector<const char*>& isos) {
  std::vector<base::CivilDate> out;
  for (const char* s : isos) out.push_back(Day(s));
  return out;
}

// 2026-03-06 is a Friday, 2026-12-30 a Wednesday, 2027-01-01 a Friday.
TEST(WorkCalendar, AddsWorkingDays) {
  struct Case {
    const char* from;
    int n;
    std::vector<const char*> holidays, workdays;
    const char* want;
  } const cases[] = {
      {"2026-03-06", 0, {}, {}, "2026-03-06"},                          // nothing to add
      {"2026-03-07", 0, {}, {}, "2026-03-07"},                          // ... also from a Saturday
      {"2026-03-06", 1, {}, {}, "2026-03-09"},                          // over a weekend
      {"2026-03-07", 1, {}, {}, "2026-03-09"},                          // from a Saturday
      {"2026-03-04", 20, {}, {}, "2026-04-01"},                         // four weekends
      {"2026-03-06", 1, {"2026-03-09"}, {}, "2026-03-10"},              // a holiday on the Monday
      {"2026-03-06", 1, {}, {"2026-03-07"}, "2026-03-07"},              // a make-up Saturday
      {"2026-03-06", 1, {"2026-03-07"}, {"2026-03-07"}, "2026-03-07"},  // in both lists: worked
      {"2026-12-30", 3, {"2027-01-01"}, {}, "2027-01-05"},              // over the year end and New Year
      {"2026-12-30", 3, {"2027-01-01"}, {"2027-01-03"}, "2027-01-04"},  // ... with a make-up Sunday
      {"2026-12-31", 20, {}, {}, "2027-01-28"},                         // the whole span in the new year
      {"2028-02-25", 3, {}, {}, "2028-03-01"},                          // over a leap day (a Tuesday)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " + " + std::to_string(c.n));
    const base::WorkCalendar cal(Days(c.holidays), Days(c.workdays));
    EXPECT_EQ(c.want, base::IsoDateText(cal.AddWorkingDays(Day(c.from), c.n)));
  }
}

TEST(ParseDateText, TheFormsClerksType) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: not a date
  } const cases[] = {
      {"2026-03-05", "2026-03-05"},      //
      {"2026-3-5", "2026-03-05"},        // without zeros
      {"2026/3/5", "2026-03-05"},        //
      {"2026.03.05", "2026-03-05"},      //
      {"2026年3月5日", "2026-03-05"},    //
      {"2026年03月05号", "2026-03-05"},  //
      {" 20260305 ", "2026-03-05"},      // digits only, spaces around
      {"2026-02-29", nullptr},           // no such day
      {"2028-02-29", "2028-02-29"},      // a leap day
      {"2026-13-01", nullptr},           //
      {"2026/3-5", nullptr},             // mixed separators
      {"26-3-5", nullptr},               // a two-digit year
      {"2026-3-5 10:00", nullptr},       // a time after it
      {"46086", nullptr},                // a serial day number as text
      {"", nullptr},                     //
      {"已检查", nullptr},               //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = base::ParseDateText(c.text);
    if (!c.want) {
      EXPECT_FALSE(d.has_value());
      continue;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(c.want, base::IsoDateText(*d));
  }
  // The strict form of the routes' parameters.
  EXPECT_TRUE(base::ParseIsoDate("2026-03-05"));
  EXPECT_FALSE(base::ParseIsoDate("2026-3-5"));
  EXPECT_FALSE(base::ParseIsoDate("2026-02-30"));
}

}  // namespace
