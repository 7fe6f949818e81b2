#include "base/timefmt.h"

#include <gtest/gtest.h>

namespace qorin::timefmt {
namespace {

TimePoint at(int64_t secs, int64_t nanos = 0) {
  return TimePoint(std::chrono::nanoseconds(secs * 1000000000 + nanos));
}

TEST(TimeFormat, RFC3339Forms) {
  // 2026-05-01T08:30:00Z
  const int64_t t = 1777624200;
  EXPECT_EQ(rfc3339SecondsUTC(at(t, 999)), "2026-05-01T08:30:00Z");
  EXPECT_EQ(rfc3339NanoUTC(at(t)), "2026-05-01T08:30:00Z");
  EXPECT_EQ(rfc3339NanoUTC(at(t, 120000000)), "2026-05-01T08:30:00.12Z");
  EXPECT_EQ(rfc3339NanoUTC(at(t, 1)), "2026-05-01T08:30:00.000000001Z");
  EXPECT_EQ(rfc3339NanoOffset(at(t, 500000000), 8 * 3600), "2026-05-01T16:30:00.5+08:00");
  EXPECT_EQ(rfc3339NanoOffset(at(t), -(5 * 3600 + 30 * 60)), "2026-05-01T03:00:00-05:30");
  EXPECT_EQ(rfc3339NanoUTC(at(0)), "1970-01-01T00:00:00Z");
}

TEST(TimeFormat, ParseRoundTripsAndRejectsOtherForms) {
  for (const char* s :
       {"2026-05-01T08:30:00Z", "2026-05-01T08:30:00.123456789Z", "2024-02-29T23:59:59.5+08:00"}) {
    auto t = parseRFC3339(s);
    ASSERT_TRUE(t) << s;
  }
  EXPECT_EQ(*parseRFC3339("2026-05-01T16:30:00.5+08:00"), at(1777624200, 500000000));
  for (const char* s :
       {"", "2026-05-01", "2026-05-01 08:30:00Z", "2026-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
        "2026-05-01T08:30:00", "2026-05-01T08:30:00.Z", "yesterday", "2026-05-01T08:30:00Zjunk"}) {
    EXPECT_FALSE(parseRFC3339(s)) << s;
  }
}

// The offset is the difference of the two calendars, also where they fall on
// different days, months or years.
TEST(TimeFmt, OffsetSecondsAcrossCalendarBoundaries) {
  auto tm = [](int y, int mon, int d, int h, int min) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = min;
    return t;
  };
  struct Case {
    std::tm local, utc;
    int offset;
  };
  const Case cases[] = {
      {tm(2026, 5, 1, 16, 30), tm(2026, 5, 1, 8, 30), 8 * 3600},
      {tm(2027, 1, 1, 7, 0), tm(2026, 12, 31, 23, 0), 8 * 3600},
      {tm(2026, 2, 28, 19, 0), tm(2026, 3, 1, 0, 0), -5 * 3600},
      {tm(2024, 3, 1, 5, 45), tm(2024, 2, 29, 23, 0), 6 * 3600 + 45 * 60},
      {tm(2026, 7, 4, 12, 0), tm(2026, 7, 4, 12, 0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(offsetSeconds(c.local, c.utc), c.offset);
}

TEST(TimeFmt, CalendarFieldsAreHumanNumbers) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  auto f = calendarFields(t);
  EXPECT_EQ(f.year, 2026);
  EXPECT_EQ(f.month, 12);
  EXPECT_EQ(f.day, 15);
  EXPECT_EQ(f.hour, 9);
  EXPECT_EQ(f.minute, 5);
  EXPECT_EQ(f.second, 7);
}

}  // namespace
}  // namespace qorin::timefmt
