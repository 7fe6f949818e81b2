/*
 * Wraps the Microsoft runtime's conversions, which take the output struct before the time.
 */
#include "platform/localtime.h"

namespace qorin::platform {

std::tm localCalendar(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::tm utcCalendar(std::time_t t) {
  std::tm out{};
  gmtime_s(&out, &t);
  return out;
}

}  // namespace qorin::platform
