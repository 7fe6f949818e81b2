// The operating system's version as the vendor backend records it.
#pragma once

#include <string>

namespace qorin::platform {

// Windows: "major.minor.build"; the Linux build: the kernel release. "" when
// it cannot be read.
std::string osVersion();

}  // namespace qorin::platform
