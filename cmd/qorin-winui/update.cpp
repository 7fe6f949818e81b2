// The Windows side of the automatic update: where its record and key come
// from, and the helper that sees the installer through and starts the
// program again afterwards.
//
// The helper is a copy of this program in the temporary folder, started
// with --finish-update: it must not run from the installed files, which the
// installer replaces, and it must outlive this process, which quits so that
// they can be replaced.
#include "base/strings.h"
#include "desktop/updater.h"
#include "logging/logging.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/win32_handles.h"
#include "qorin_settings.h"
#include "winui.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorin::winui {

using platform::win32::LocalMemory;

namespace {

constexpr wchar_t kFinishFlag[] = L"--finish-update";
// The helper's command line: program, flag, the old program's process id,
// the package, the old program.
enum FinishArg { argFlag = 1, argOldPid, argPackage, argOldProgram, argCount };
// Long enough for the 2-second pause and the tray icon's removal.
constexpr DWORD kOldProgramWaitMs = 60000;

std::unique_ptr<logging::File> openLog() {
  auto f = logging::Open();
  return f ? std::move(*f) : nullptr;
}

// The desktop program of the installed product, from the folder the package
// records; empty when none is recorded or the file is missing.
std::string installedProgram() {
  wchar_t buf[MAX_PATH + 1];
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, settings::kInstallKey, settings::kInstallDirValue,
                   RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
    return "";
  }
  const std::string program = platform::joinPath(fromWide(buf), "qorin-winui.exe");
  return platform::fileExists(program) ? program : "";
}

// The old program, opened when the helper starts: a process id names only
// a process that still runs, and once it has ended the id may be given to
// another one.
class OldProgram {
 public:
  void hold(DWORD pid) { process_.reset(OpenProcess(SYNCHRONIZE, FALSE, pid)); }
  void wait() const {
    if (process_) WaitForSingleObject(process_.get(), kOldProgramWaitMs);  // null: already gone
  }

 private:
  platform::win32::Handle process_;
};

Result<uint32_t> runInstaller(const std::string& package) {
  auto cmd = desktop::msiexecCommand(package);
  if (!cmd) return fail(cmd.error());
  auto st = platform::run(*cmd);
  if (!st) return fail(st.error());
  return st->code;
}

// A program of ours started on its own, in `dir`, with nothing to read or
// write on its standard streams.
Status startAlone(const std::string& program, std::vector<std::string> args,
                  const std::string& dir) {
  platform::Command cmd;
  cmd.program = program;
  cmd.args = std::move(args);
  cmd.dir = dir;
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  return platform::startDetached(cmd);
}

Status startProgram(const std::string& program) {
  return startAlone(program, {}, platform::dirName(program));
}

#ifdef QORIN_WINUI_TEST_BACKEND
// Test builds only: the package tests give a build its update key in
// update-key.txt beside the program.
std::string testUpdateKey() {
  auto exe = platform::executablePath();
  if (!exe) return "";
  auto text = platform::readFile(platform::joinPath(platform::dirName(*exe), "update-key.txt"));
  return text ? std::string(trimSpace(*text)) : "";
}
#endif

}  // namespace

std::string updatePublicKey() {
#ifdef QORIN_WINUI_TEST_BACKEND
  if (std::string key = testUpdateKey(); !key.empty()) return key;
#endif
  return settings::kUpdatePublicKeyHex;
}

std::string updateLockPath() {
  auto dir = platform::dataDir();
  if (!dir) return "";
  (void)platform::mkdirAll(*dir);
  return platform::joinPath(*dir, "update.lock");
}

std::string updateAttemptRecord() {
  auto dir = platform::dataDir();
  if (!dir) return "";
  (void)platform::mkdirAll(*dir);
  return platform::joinPath(*dir, "update-attempt.json");
}

Status startUpdateInstall(const std::string& package,
                          const std::function<void(std::string_view)>& log) {
  auto self = platform::executablePath();
  if (!self) return fail(self.error());
  const std::string helper = platform::joinPath(platform::tempDir(), desktop::kUpdateHelperName);
  desktop::InstallStarters starters;
  starters.copyHelper = [&]() -> Status {
    if (!CopyFileW(ptr(*self), ptr(helper), FALSE)) return fail("无法复制升级助手");
    return ok();
  };
  // Its folder is the temporary one: a helper working in the installed
  // folder would keep that folder in use.
  starters.startHelper = [&] {
    return startAlone(
        helper, {fromWide(kFinishFlag), std::to_string(GetCurrentProcessId()), package, *self},
        platform::tempDir());
  };
  starters.startInstallerAlone = [&] { return desktop::startMsiexec(package); };
  starters.log = log;
  return desktop::startInstall(starters);
}

namespace {

// What the helper's command line names; nothing when this run is no helper.
struct FinishArgs {
  DWORD oldPid = 0;
  std::string package, oldProgram;
};

std::optional<FinishArgs> finishArgs() {
  int argc = 0;
  const LocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  if (!argv) return std::nullopt;
  const LPWSTR* arg = argv.get();
  if (argc != argCount || std::wstring_view(arg[argFlag]) != kFinishFlag) return std::nullopt;
  return FinishArgs{static_cast<DWORD>(wcstoul(arg[argOldPid], nullptr, 10)),
                    fromWide(arg[argPackage]), fromWide(arg[argOldProgram])};
}

}  // namespace

int finishUpdateIfAsked() {
  const std::optional<FinishArgs> args = finishArgs();
  if (!args) return -1;
  const DWORD oldPid = args->oldPid;
  desktop::FinishHooks hooks;
  hooks.package = args->package;
  hooks.oldProgram = args->oldProgram;
  auto log = openLog();
  hooks.runInstaller = runInstaller;
  OldProgram old;
  hooks.holdOldProgram = [&] { old.hold(oldPid); };
  hooks.waitForOldProgram = [&] { old.wait(); };
  hooks.installedProgram = installedProgram;
  hooks.startProgram = startProgram;
  hooks.log = [&](std::string_view msg) {
    if (log) (void)log->writeLine("[升级] " + std::string(msg));
  };
  desktop::finishInstall(hooks);
  return 0;
}

}  // namespace qorin::winui
