// The operating system the program is built for, for the few choices
// outside this layer that follow the system itself rather than one of its
// functions.
#pragma once

namespace qorin::platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace qorin::platform
