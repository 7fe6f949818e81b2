#include <windows.h>

#include <string>

#include "platform/osversion.h"

extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW info);

namespace qorin::platform {

// RtlGetVersion tells the true version; GetVersionEx lies to programs
// without a compatibility manifest.
std::string osVersion() {
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (RtlGetVersion(&info) != 0 || info.dwMajorVersion == 0) return "";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

}  // namespace qorin::platform
