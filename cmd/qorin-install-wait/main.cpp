// qorin-install-wait: runs inside the installer package, before the installer
// checks which of its files are in use. An automatic update starts the
// installer and the desktop program quits a moment later; a program file
// still open when the installer copies the new one would only be replaced at
// the next restart, leaving the old version in place. So this waits, for a
// bounded time, until each installed program file can be opened for writing
// (or does not exist). It changes nothing and always reports success: if a
// file stays in use (a long task of qorin.exe still running), the installer
// falls back to its usual replacement at restart.
//
// The files are those of the installed product, found through the folder it
// recorded in the registry, plus any absolute paths on the command line (the
// installer's own folder property is not formatted into a custom action's
// command line everywhere).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32_handles.h"
#include "qorin_settings.h"

namespace {

using qorin::platform::win32::Handle;
using qorin::platform::win32::LocalMemory;

constexpr ULONGLONG kLimitMs = 30000;
constexpr DWORD kPollMs = 200;

bool inUse(const wchar_t* path) {
  const Handle file(
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) return false;
  // Only sharing conflicts pass with time; anything else (no such file, no
  // access) is left for the installer to handle and report.
  DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE;
}

bool isAbsolute(const std::wstring& path) {
  return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.starts_with(L"\\\\");
}

// The folder the installed product recorded, with a trailing separator, or
// empty when nothing is installed.
std::wstring installedFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, qorin::settings::kInstallKey,
                   qorin::settings::kInstallDirValue, RRF_RT_REG_SZ, nullptr, buf,
                   &size) != ERROR_SUCCESS) {
    return L"";
  }
  std::wstring dir(buf);
  if (!isAbsolute(dir)) return L"";
  if (!dir.ends_with(L'\\')) dir += L'\\';
  return dir;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::wstring> files;
  if (const std::wstring dir = installedFolder(); !dir.empty()) {
    files.push_back(dir + L"qorin-winui.exe");
    files.push_back(dir + L"qorin.exe");
  }
  int argc = 0;
  if (const LocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc)); argv) {
    for (int i = 1; i < argc; ++i) {
      if (isAbsolute(argv.get()[i])) files.emplace_back(argv.get()[i]);
    }
  }
  const ULONGLONG deadline = GetTickCount64() + kLimitMs;
  for (const std::wstring& file : files) {
    while (inUse(file.c_str()) && GetTickCount64() < deadline) Sleep(kPollMs);
  }
  return 0;
}
