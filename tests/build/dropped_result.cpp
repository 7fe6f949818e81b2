// Compiled twice by the test suite, never linked: as it stands it must
// compile, and with QORIN_DROP_A_RESULT the discarded Status must stop the
// build, so a failure can never be dropped by accident.
#include "base/error.h"

namespace {
qorin::Status work() { return qorin::ok(); }
qorin::Result<int> count() { return 1; }
}  // namespace

int main() {
#ifdef QORIN_DROP_A_RESULT
  work();
#endif
  if (!work()) return 1;
  (void)count();  // the spelled-out way to say an outcome does not matter
  return 0;
}
