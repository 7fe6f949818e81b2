// Building blocks of the environment installer, shared by the install,
// setup, preset, doctor and docs commands. Everything that starts a program
// or looks one up goes through Host, so tests can record it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"
#include "platform/process.h"

namespace qorin::core {

// ---- confirmed execution and winget ----

// Echoes the command, asks for "yes" unless QORIN_ASSUME_YES is "1", runs it
// with its output streamed to `out` and reports the result. A missing or
// declined confirmation returns errCancelled() itself.
// `beforeDone`, when given, runs after the program ended well and before
// "安装完成" is printed; its failure is returned as it is. `alsoSuccess` lists
// exit codes besides 0 that mean the install worked.
Status runConfirmed(Host& host, std::string_view name, const std::vector<std::string>& args,
                    Reader& in, Writer& out, const std::function<Status()>& beforeDone = {},
                    std::span<const uint32_t> alsoSuccess = {});

struct PackageCommand {
  std::string name;
  std::vector<std::string> args;
};
Result<PackageCommand> packageInstall(Host& host, std::string_view key);

// True when the error (or a cause) carries winget's exit code 0x8A15002B:
// the package is already installed and has no upgrade.
bool isWingetAlreadyInstalled(const Error& err);

// Output of a child as `out` receives it: the process's own stdout handle
// directly when that is the writer, else a pipe copied into the writer;
// standard error goes to the same place, in the order written.
void streamTo(platform::Command& cmd, Writer& out);

// ---- Git Bash, which Claude Code on Windows runs its commands with ----

#ifdef _WIN32
inline constexpr bool kClaudeNeedsGitBash = true;
// Node.js, Git and Python from a mirror, checked against the hash we ship.
inline constexpr bool kMirrorInstalls = true;
#else
inline constexpr bool kClaudeNeedsGitBash = false;
inline constexpr bool kMirrorInstalls = false;
#endif

struct GitBash {
  enum How { Variable, GitOnPath, FixedLocation };
  std::string path;  // bash.exe
  How how;
};
// CLAUDE_CODE_GIT_BASH_PATH naming a file, else bin\bash.exe of the Git
// whose git.exe is on PATH, else the installer's two usual folders.
std::optional<GitBash> findGitBash(Host& host);
// Before Claude Code is installed: when there is no Git Bash, say so and run
// `installGit`; its failure is reported and tolerated.
void ensureGitBash(Host& host, const std::function<Status()>& installGit, Writer& out);
// Entries to add to the agent's environment ("NAME=value"): the variable when
// bash.exe is only at a fixed location; none, with a hint, when it is nowhere.
std::vector<std::string> gitBashEnvironment(Host& host, Writer& out);

// ---- readiness ----

bool targetReady(Host& host, std::string_view key, Writer& out);
std::string probeVersion(Host& host, std::string_view key, const std::string& path);
// The first word of version output that reads as major.minor.patch ("go"
// and "v" prefixes dropped), or "".
std::string parseVersion(std::string_view output);
bool hasMSVC(Host& host);
bool hasMySQL();
// True when `command`, looked up on the PATH as it is now, runs with
// "--version" and ends with status 0.
bool commandAnswers(Host& host, std::string_view command);
// The first line that command prints for "--version" when it answers so.
std::optional<std::string> commandVersion(Host& host, std::string_view command);

// ---- Flutter and the user PATH ----

Status installFlutter(Host& host, Writer& out);
Status addWindowsUserPath(Host& host, const std::string& folder, Writer& out);
// Appends `folder` to the user's PATH unless an entry already names it; true
// when it was written. `what` names the program in the length-limit error.
Result<bool> addUserPathEntry(Host& host, const std::string& folder, std::string_view what);

// ---- doctor ----

std::string firstLine(std::string_view text);
std::string pythonCmd(Host& host);

// ---- VS Code ----

Result<std::string> findVSCode(Host& host);
platform::Command runVSCode(const std::string& path, const std::vector<std::string>& args);
void setupVSCodeChinese(Host& host, Writer& out);
Status setVSCodeLocale(std::string_view locale);

// ---- requirement documents ----

Result<std::vector<std::string>> collectMarkdown(const std::string& folder);

}  // namespace qorin::core
