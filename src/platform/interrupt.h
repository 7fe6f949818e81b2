// Turns Ctrl+C, Ctrl+Break and console-close / termination requests into the
// cancellation of a context while the scope lives, instead of ending the
// process. Outside such a scope the defaults stay in place.
#pragma once

#include "base/cancel.h"

namespace qorin::platform {

class InterruptScope {
 public:
  explicit InterruptScope(const Context& ctx);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

}  // namespace qorin::platform
