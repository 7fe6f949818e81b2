#include <windows.h>

#include "base/strings.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/win32_util.h"

namespace qorin::platform {

using win32::narrow;
using win32::wide;

namespace {

std::wstring expand(const std::wstring& value) {
  DWORD n = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
  if (n == 0) return value;
  std::wstring out(n, L'\0');
  n = ExpandEnvironmentStringsW(value.c_str(), out.data(), n);
  if (n == 0) return value;
  out.resize(n - 1);  // n counts the terminating zero
  return out;
}

// The Path value of one key, expanded like Windows does when it builds a
// logon environment: only REG_EXPAND_SZ values are expanded.
std::string readPathValue(HKEY root, const wchar_t* subkey) {
  DWORD type = 0, size = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(root, subkey, L"Path", flags, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegGetValueW(root, subkey, L"Path", flags, &type, buf.data(), &size) != ERROR_SUCCESS) return {};
  buf.resize(wcsnlen(buf.c_str(), buf.size()));
  if (type == REG_EXPAND_SZ) buf = expand(buf);
  return narrow(buf);
}

}  // namespace

std::vector<std::string> registryPathEntries() {
  std::vector<std::string> out;
  for (const std::string& value :
       {readPathValue(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"),
        readPathValue(HKEY_CURRENT_USER, L"Environment")}) {
    for (const auto& e : split(value, ";")) {
      if (!trimSpace(e).empty()) out.emplace_back(trimSpace(e));
    }
  }
  return out;
}

void refreshPathFromRegistry() {
  const std::string current = getEnvOr("PATH");
  const std::string merged = appendMissingPathEntries(current, registryPathEntries());
  if (merged != current) (void)setEnv("PATH", merged);
}

void broadcastEnvironmentChange() {
  // user32 is bound here, at its one use: loading it at start-up costs the
  // console program more than anything else it does for most commands.
  HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!user32) return;
  auto send = win32::systemFunction<decltype(&::SendMessageTimeoutW)>(user32, "SendMessageTimeoutW");
  DWORD_PTR result = 0;
  if (send) {
    send(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000,
         &result);
  }
  // Left loaded: the broadcast may have created per-thread window state.
}

std::string decodeConsoleOutput(std::string_view bytes) {
  if (validUTF8(bytes) || bytes.empty()) return std::string(bytes);
  UINT cp = GetConsoleOutputCP();
  if (cp == 0) cp = GetOEMCP();
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return std::string(bytes);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return narrow(w);
}

}  // namespace qorin::platform
