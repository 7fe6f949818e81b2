// The desktop program's automatic update: ask the backend, download the
// installer package, verify it against the backend's digest, start msiexec
// and close. Every failure ends the attempt quietly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "update/version.h"

namespace qorin::desktop {

struct UpdateHooks {
  std::string versionText;
  int64_t versionCode = 0;
  std::string backendURL;  // for the log line only
  std::string tempDir;     // where the package is saved
  std::function<void(std::string)> publish;  // output-pane notices
  std::function<void()> quit;                // ends the program
  std::function<void(std::string_view)> log; // one update log message
  std::function<Result<update::Info>(int64_t)> check = backend::CheckUpdate;
  std::function<Status(const std::string& package)> startInstaller;
  std::chrono::milliseconds pauseBeforeQuit{2000};
  std::chrono::seconds downloadLimit{900};
};

// The version text becomes part of a file name: only ASCII letters, digits,
// "." and "-", and never "..".
bool isSafeVersionText(std::string_view version);

// "qorin-VERSION.msi" in the temporary folder.
std::string updatePackagePath(const std::string& tempDir, std::string_view version);

// msiexec's arguments: install the package with a basic UI, no reboot.
std::vector<std::string> installerArgs(const std::string& package);

// Starts msiexec (found on PATH, never in the current folder) without
// waiting for it.
Status startMsiexec(const std::string& package);

// One update check from start to end; returns when it is over. Only a
// started installer leads to `quit`.
void checkForUpdate(const UpdateHooks& hooks);

}  // namespace qorin::desktop
