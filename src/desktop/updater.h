// The desktop program's automatic update: ask the backend, download the
// installer package, verify it against the backend's digest (and, when the
// build holds the vendor's key, its signature), start msiexec and close.
// Every failure ends the attempt quietly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "platform/process.h"
#include "update/version.h"

namespace qorin::desktop {

struct UpdateHooks {
  std::string versionText;
  int64_t versionCode = 0;
  std::string backendURL;                     // for the log line only
  std::string tempDir;                        // where the package is saved
  std::function<void(std::string)> publish;   // output-pane notices
  std::function<void()> quit;                 // ends the program
  std::function<void(std::string_view)> log;  // one update log message
  std::function<Result<update::Info>(int64_t)> check = backend::CheckUpdate;
  std::function<Status(const std::string& package)> startInstaller;
  std::chrono::milliseconds pauseBeforeQuit{2000};
  std::chrono::seconds downloadLimit{900};
  // The vendor's update public key, X then Y in hex; empty: the package is
  // checked against its digest only.
  std::string publicKeyHex;
  // Where the attempted automatic install is recorded (in the data folder);
  // empty: nothing is recorded and nothing is skipped.
  std::string attemptRecord;
  std::string downloadPageURL;  // named in the notice after a failed install
  // The lock that lets one running copy of the program update at a time;
  // empty: none is taken.
  std::string lockPath;
  std::function<int64_t()> now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
};

// The same version is not installed automatically again for this long after
// an attempt that did not leave it running.
inline constexpr std::chrono::hours kRetryAfterFailedInstall{24};

// The last automatic install: which version and when (Unix seconds).
struct InstallAttempt {
  std::string version;
  int64_t versionCode = 0;
  int64_t attemptedAt = 0;
};
std::string encodeAttempt(const InstallAttempt& a);
Result<InstallAttempt> decodeAttempt(std::string_view text);

// The version text becomes part of a file name: only ASCII letters, digits,
// "." and "-", and never "..".
bool isSafeVersionText(std::string_view version);

// "qorin-VERSION.msi" in the temporary folder.
std::string updatePackagePath(const std::string& tempDir, std::string_view version);

// msiexec's arguments: install the package with a basic UI, no reboot.
std::vector<std::string> installerArgs(const std::string& package);

// msiexec (found on PATH, never in the current folder) with installerArgs,
// no input and no output.
Result<platform::Command> msiexecCommand(const std::string& package);

// Starts msiexecCommand without waiting for it.
Status startMsiexec(const std::string& package);

// The copy of the desktop program that sees an install through, in the
// temporary folder.
inline constexpr char kUpdateHelperName[] = "qorin-update-finish.exe";

// Removes what earlier updates left in the temporary folder: packages, their
// signatures and part files, and the helper copy.
void removeUpdateLeftovers(const std::string& tempDir,
                           const std::function<void(std::string_view)>& log);

// One update check from start to end; returns when it is over. Only a
// started installer leads to `quit`. It starts by removing what earlier
// updates left behind.
void checkForUpdate(const UpdateHooks& hooks);

// Starting the installer through the helper: copy it, start it; when either
// fails, msiexec alone, so the update is installed all the same and the
// attempt is recorded.
struct InstallStarters {
  std::function<Status()> copyHelper;
  std::function<Status()> startHelper;
  std::function<Status()> startInstallerAlone;
  std::function<void(std::string_view)> log;
};
Status startInstall(const InstallStarters& starters);

// msiexec's exit statuses that mean the product was installed (a reboot
// request included); anything else is a failed or cancelled install.
bool installSucceeded(uint32_t exitCode);

// The helper process that sees an automatic install through: it runs the
// installer to its end, waits for the desktop program that started it to
// close, then starts the desktop program again - the newly installed one
// after success, the one that started the update otherwise - so the user is
// never left without the program.
struct FinishHooks {
  std::string package;
  std::string oldProgram;  // the desktop program that started the update
  std::function<Result<uint32_t>(const std::string& package)> runInstaller;
  // Called first, while the old program is surely still the process of its
  // id: takes hold of it for waitForOldProgram.
  std::function<void()> holdOldProgram;
  std::function<void()> waitForOldProgram;
  std::function<std::string()> installedProgram;  // empty when none is recorded
  std::function<Status(const std::string& program)> startProgram;
  std::function<void(std::string_view)> log;
};
void finishInstall(const FinishHooks& hooks);

}  // namespace qorin::desktop
