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

}  // namespace
}  // namespace qorin::timefmt
