// The Windows registry's view of the search path, and telling running
// programs that the user's environment changed. Installers write the new
// PATH into the registry only; a process started before them keeps its old
// PATH until it reads the registry again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
std::string appendMissingPathEntries(std::string_view path, const std::vector<std::string>& entries);

// The reg tool writes to a pipe in the console's code page, not UTF-8. Text
// that is valid UTF-8 is returned unchanged; anything else is decoded from
// that code page (Windows) or left as it is (POSIX).
std::string decodeConsoleOutput(std::string_view bytes);

}  // namespace qorin::platform
