#include <windows.h>

#include <shlobj.h>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/win32_util.h"

namespace qorin::platform {

namespace win32 {

std::string systemMessage(DWORD code) {
  LocalMemory<wchar_t*> buf;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(buf.put()), 0, nullptr);
  std::string msg;
  if (n > 0 && buf) {
    msg = narrow(std::wstring_view(buf.get(), n));
    while (!msg.empty() &&
           (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ' || msg.back() == '.')) {
      msg.pop_back();
    }
  }
  if (msg.empty()) msg = "Windows 错误 " + std::to_string(code);
  return msg;
}

Error lastError(std::string_view what, DWORD code) {
  ErrorKind kind = ErrorKind::Other;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_ENVVAR_NOT_FOUND:
      kind = ErrorKind::NotFound;
      break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      kind = ErrorKind::Exists;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      kind = ErrorKind::Permission;
      break;
    default:
      break;
  }
  std::string msg(what);
  if (!msg.empty()) msg += ": ";
  msg += systemMessage(code);
  return Error(std::move(msg), kind);
}

}  // namespace win32

using win32::narrow;
using win32::wide;

std::optional<std::string> getEnv(std::string_view name) {
  std::wstring wname = wide(name);
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(n);
  return narrow(buf);
}

Status setEnv(std::string_view name, std::string_view value) {
  if (!SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str())) {
    return fail(win32::lastError("无法设置环境变量 " + std::string(name)));
  }
  return ok();
}

Status unsetEnv(std::string_view name) {
  if (!SetEnvironmentVariableW(wide(name).c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return fail(win32::lastError("无法删除环境变量 " + std::string(name)));
  }
  return ok();
}

std::vector<std::string> environment() {
  std::vector<std::string> out;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return out;
  for (const wchar_t* p = block; *p;) {
    std::wstring_view entry(p);
    // Entries such as "=C:=C:\dir" are the shell's per-drive folders, not variables.
    if (entry[0] != L'=') out.push_back(narrow(entry));
    p += entry.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  return out;
}

Result<std::string> homeDir() {
  auto p = getEnv("USERPROFILE");
  if (!p || p->empty()) return fail("%userprofile% is not defined", ErrorKind::NotFound);
  return *p;
}

Result<std::string> userConfigDir() {
  auto p = getEnv("AppData");
  if (!p || p->empty()) return fail("%AppData% is not defined", ErrorKind::NotFound);
  return *p;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  std::string t = n ? narrow(std::wstring_view(buf, n)) : "C:\\Windows\\Temp";
  while (t.size() > 3 && (t.back() == '\\' || t.back() == '/')) t.pop_back();
  return t;
}

Result<std::string> executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fail(win32::lastError("无法确定程序自身的路径"));
    if (n < buf.size()) {
      buf.resize(n);
      return narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace qorin::platform
