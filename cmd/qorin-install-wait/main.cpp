// qorin-install-wait: runs inside the installer package, before the installer
// checks which of its files are in use. An automatic update starts the
// installer and the desktop program quits a moment later; a program file
// still open when the installer copies the new one would only be replaced at
// the next restart, leaving the old version in place. So this waits, for a
// bounded time, until each file named on the command line can be opened for
// writing (or does not exist). It changes nothing and always reports success:
// if a file stays in use (a long task of qorin.exe still running), the
// installer falls back to its usual replacement at restart.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr ULONGLONG kLimitMs = 30000;
constexpr DWORD kPollMs = 200;

bool inUse(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  // Only sharing conflicts pass with time; anything else (no such file, no
  // access) is left for the installer to handle and report.
  DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 0;
  const ULONGLONG deadline = GetTickCount64() + kLimitMs;
  for (int i = 1; i < argc; ++i) {
    while (inUse(argv[i]) && GetTickCount64() < deadline) Sleep(kPollMs);
  }
  LocalFree(argv);
  return 0;
}
