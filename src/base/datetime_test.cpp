/*
 * Checks the two text forms of DateTime against each other, the handling of offsets, the refusal
 * of malformed text, and a round trip of the current time.
 */
#include "base/datetime.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, TextAndJsonFormsRoundTrip) {
  struct Case {
    const char* db;    // stored text
    const char* json;  // RFC 3339
  } cases[] = {
      {"2019-03-05 14:07:09.25+08:00", "2019-03-05T14:07:09.25+08:00"},  // fraction, trailing zeros dropped
      {"2019-03-05 14:07:09+08:00", "2019-03-05T14:07:09+08:00"},        // no fraction
      {"2019-03-05 06:07:09.123456789+00:00", "2019-03-05T06:07:09.123456789Z"},  // UTC: Z in JSON only
      {"2019-12-31 23:59:59.000000001-05:30", "2019-12-31T23:59:59.000000001-05:30"},
      {"0001-01-01 00:00:00+00:00", "0001-01-01T00:00:00Z"},  // the zero date-time
  };
  for (const auto& c : cases) {
    auto fromDb = base::DateTime::FromDbText(c.db);
    ASSERT_TRUE(fromDb) << c.db;
    EXPECT_EQ(fromDb->ToDbText(), c.db);
    EXPECT_EQ(fromDb->ToRfc3339(), c.json);
    auto fromJson = base::DateTime::FromRfc3339(c.json);
    ASSERT_TRUE(fromJson) << c.json;
    // This equality covers the offset as well as the instant, so both forms must preserve it.
    EXPECT_EQ(*fromJson, *fromDb) << c.json;
  }
  EXPECT_TRUE(base::DateTime{}.IsZero());
  EXPECT_EQ(base::DateTime{}.ToRfc3339(), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(base::DateTime::FromDbText("0001-01-01 00:00:00+00:00")->IsZero());
}

TEST(DateTime, OffsetIsKeptAndInstantsCompare) {
  auto a = base::DateTime::FromRfc3339("2019-03-05T14:07:09+08:00");
  auto b = base::DateTime::FromRfc3339("2019-03-05T06:07:09Z");
  ASSERT_TRUE(a && b);
  // Both are 06:07:09 UTC, although their local hours differ.
  EXPECT_TRUE(a->SameInstant(*b));
  EXPECT_EQ(a->offset, 8 * 3600);
  EXPECT_EQ(a->Local().hour, 14);
  EXPECT_EQ(b->Local().hour, 6);
}

TEST(DateTime, UnreadableTexts) {
  // The texts fail at different steps: "2019-03-5" is too short for either form, "2019-02-30" has
  // the right shape but no such day, "+0800" lacks the colon, and ".+08:00" has a point without
  // digits.
  for (const char* t :
       {"", "2019-03-5", "2019-02-30", "2019-13-05 14:07:09+08:00", "2019-03-05 14:07:09+0800",
        "2019-03-05 14:07:09.+08:00", "yesterday", "2019-02-30T00:00:00Z"}) {
    EXPECT_FALSE(base::DateTime::FromDbText(t)) << t;
  }
  EXPECT_FALSE(base::DateTime::FromRfc3339("2019-03-05T14:07:09"));  // JSON needs the zone
}

TEST(DateTime, NowCarriesTheLocalOffset) {
  const auto now = base::DateTime::Now();
  EXPECT_FALSE(now.IsZero());
  auto back = base::DateTime::FromDbText(now.ToDbText());
  ASSERT_TRUE(back);
  // Holds to the nanosecond because the text keeps all nine digits, but needs a machine offset of
  // whole minutes, as the text has no offset seconds.
  EXPECT_EQ(*back, now);
}

}  // namespace
