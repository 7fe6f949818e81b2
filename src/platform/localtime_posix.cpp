/*
 * Wraps the reentrant C conversions, which fill the caller's struct instead of shared static
 * storage.
 */
#include "platform/localtime.h"

namespace qorin::platform {

std::tm localCalendar(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::tm utcCalendar(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace qorin::platform
