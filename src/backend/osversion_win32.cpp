#include <windows.h>

#include <string>

#include "backend/backend.h"

extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW info);

namespace qorin::backend {

// RtlGetVersion tells the true version; GetVersionEx lies to programs
// without a compatibility manifest.
std::string osVersion() {
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = 276;
  static_assert(sizeof(RTL_OSVERSIONINFOW) == 276);
  if (RtlGetVersion(&info) != 0 || info.dwMajorVersion == 0) return "";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

}  // namespace qorin::backend
