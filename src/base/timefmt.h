// RFC 3339 timestamps as the stored files write them.
#pragma once

#include <ctime>

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::timefmt {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<Clock, std::chrono::nanoseconds>;

TimePoint now();

// 2026-05-01T08:30:00.123456789Z with trailing zeros of the fraction (and an
// empty fraction with its dot) dropped; always UTC.
std::string rfc3339NanoUTC(TimePoint t);
// 2026-05-01T08:30:00Z (whole seconds, UTC).
std::string rfc3339SecondsUTC(TimePoint t);
// Like rfc3339NanoUTC but with the given offset from UTC (in seconds), written
// as +08:00 (or Z when the offset is 0).
std::string rfc3339NanoOffset(TimePoint t, int offsetSeconds);
// The offset from UTC, in seconds, of a local calendar time against the UTC
// calendar time of the same moment (platform::localOffsetSeconds reads both).
int offsetSeconds(const std::tm& local, const std::tm& utc);

// Accepts RFC 3339 with an optional fraction and Z or ±hh:mm.
Result<TimePoint> parseRFC3339(std::string_view s);

// Local calendar fields for log names and log lines.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime calendarFields(const std::tm& local);

}  // namespace qorin::timefmt
