/*
 * Copies the kernel release out of uname's local struct.
 */
#include <sys/utsname.h>

#include "platform/osversion.h"

namespace qorin::platform {

std::string osVersion() {
  struct utsname u {};
  if (::uname(&u) != 0) return "";
  return u.release;
}

}  // namespace qorin::platform
