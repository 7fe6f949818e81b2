// Test seam of the file layer: makes a chosen file operation fail the way a
// full disk or a failing device would, so tests can prove that a write which
// fails at any step loses nothing. Only tests arm it; the product never does
// (no environment variable or setting reaches it), and while it is unarmed
// each operation pays one atomic load.
#pragma once

#include <optional>
#include <utility>

#include "base/error.h"

namespace qorin::platform::fsfault {

enum class Op { Mkdir, Create, Write, Sync, Close, Rename, Read };

// From now on, after `skip` successful calls of `op`, the next `times` calls
// fail with `error` (times < 0: every call). Arming again replaces the plan.
void arm(Op op, Error error, int skip = 0, int times = 1);
void disarm();
// How many calls of the armed operation have failed so far.
int failures();

// Arms for the life of the object, for tests.
class Scope {
 public:
  Scope(Op op, Error error, int skip = 0, int times = 1) { arm(op, std::move(error), skip, times); }
  ~Scope() { disarm(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Called by the file layer before each operation.
std::optional<Error> check(Op op);

}  // namespace qorin::platform::fsfault
