#include <sys/utsname.h>

#include "backend/backend.h"

namespace qorin::backend {

// The Linux build describes its kernel release; "" when it cannot be read.
std::string osVersion() {
  struct utsname u {};
  if (::uname(&u) != 0) return "";
  return u.release;
}

}  // namespace qorin::backend
