// The Windows registry's view of the search path, and telling running
// programs that the user's environment changed. Installers write the new
// PATH into the registry only; a process started before them keeps its old
// PATH until it reads the registry again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qorin::platform {

// The entries of the machine Path (the Session Manager\Environment key of
// HKLM\SYSTEM\CurrentControlSet\Control) and then of the user Path (HKCU\Environment),
// REG_EXPAND_SZ values expanded, empty entries dropped. Empty on POSIX.
std::vector<std::string> registryPathEntries();

// Appends to this process's PATH every registry entry it lacks, so programs
// installed earlier in this run (and the children we start) are found.
// Existing entries keep their order and priority. No-op on POSIX.
void refreshPathFromRegistry();

// Broadcasts WM_SETTINGCHANGE "Environment" (with a time-out, so a hung
// window cannot stall us), so Explorer hands the new user PATH to programs
// started afterwards. No-op on POSIX.
void broadcastEnvironmentChange();

// `path` (a Windows PATH text) with each of `entries` appended after a ";"
// unless an equal entry is already there. Entries compare trimmed, without
// surrounding quotes or trailing backslashes, ignoring letter case.
std::string appendMissingPathEntries(std::string_view path,
                                     const std::vector<std::string>& entries);

// True when the PATH entry `entry` names `folder`: compared trimmed, without
// surrounding quotes or trailing backslashes, ignoring letter case, and also
// after expanding the %NAME% variables of this process in `entry`, as
// Windows does for a REG_EXPAND_SZ Path ("%LOCALAPPDATA%\flutter\bin").
bool pathEntryNames(std::string_view entry, std::string_view folder);

// The user's own Path value (HKCU\Environment) exactly as stored.
struct UserPathValue {
  bool present = false;     // false: the user has no Path value yet
  bool expandable = false;  // REG_EXPAND_SZ, its %NAME% parts kept unexpanded
  std::string value;
};

// Windows caps an environment variable at 32,767 UTF-16 units; a longer
// Path would be cut when programs start.
inline constexpr size_t kMaxUserPathUnits = 32767;

// Read through the registry API in UTF-16. A value that could not be
// written back unchanged (not a string type, a zero inside, text that is not
// valid UTF-16) is an error. Errors on POSIX, which has no such value.
Result<UserPathValue> readUserPath();
// Stores `v.value` as REG_EXPAND_SZ or REG_SZ. A value over
// kMaxUserPathUnits is an error and nothing is written.
Status writeUserPath(const UserPathValue& v);

// Any other value of HKCU\Environment (GOPROXY, RUSTUP_DIST_SERVER, ...),
// read and checked like the Path. Errors on POSIX.
Result<UserPathValue> readUserEnvValue(std::string_view name);
// Stores the value with the type it asks for; `present` false deletes it.
Status writeUserEnvValue(std::string_view name, const UserPathValue& v);

}  // namespace qorin::platform
