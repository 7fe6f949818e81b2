/*
 * Cuts a time point to whole seconds for the platform's calendar calls; the zone offset comes from
 * comparing local and UTC fields of the same instant.
 */
#include "platform/localtime.h"

namespace qorin::platform {

namespace {

std::time_t seconds(timefmt::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

int localOffsetSeconds(timefmt::TimePoint t) {
  const std::time_t tt = seconds(t);
  return timefmt::offsetSeconds(localCalendar(tt), utcCalendar(tt));
}

timefmt::LocalTime toLocal(timefmt::TimePoint t) {
  return timefmt::calendarFields(localCalendar(seconds(t)));
}

}  // namespace qorin::platform
