#include "base/civil_date.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DateOfSerialDay, BothDateSystems) {
  struct Case {
    double serial;
    bool date1904;
    const char* want;  // nullptr: no date
  } const cases[] = {
      {1, false, "1900-01-01"},         // the first day of the 1900 system
      {59, false, "1900-02-28"},        //
      {60, false, "1900-02-29"},        // the day Excel counts though it never was
      {61, false, "1900-03-01"},        // from here one day earlier than a plain count
      {43552, false, "2019-03-28"},     //
      {43552.75, false, "2019-03-28"},  // a time of day is dropped
      {46764, false, "2028-01-12"},     //
      {2958465, false, "9999-12-31"},   // the last day a spreadsheet shows
      {2958466, false, nullptr},        // past it
      {0, false, nullptr},              // shown as 1900-01-00
      {0.5, false, nullptr},            // a time of day only
      {-3, false, nullptr},             //
      {0, true, "1904-01-01"},          // the first day of the 1904 system
      {42090, true, "2019-03-28"},      // 1462 days fewer for the same date
      {-1, true, nullptr},              //
      {NAN, false, nullptr},            //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    auto d = base::DateOfSerialDay(c.serial, c.date1904);
    if (!c.want) {
      EXPECT_FALSE(d.has_value());
      continue;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(c.want, base::IsoDateText(*d));
  }
}

}  // namespace
