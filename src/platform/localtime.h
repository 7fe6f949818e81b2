// The local time zone, which only the operating system knows.
#pragma once

#include <ctime>

#include "base/timefmt.h"

namespace qorin::platform {

// The calendar fields of t in the local zone and in UTC.
std::tm localCalendar(std::time_t t);
std::tm utcCalendar(std::time_t t);

// The local zone's offset from UTC at t, in seconds.
int localOffsetSeconds(timefmt::TimePoint t);
// Local calendar fields for log names and log lines.
timefmt::LocalTime toLocal(timefmt::TimePoint t);

}  // namespace qorin::platform
