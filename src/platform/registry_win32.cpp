/*
 * Reads the machine and user Path for this process, and reads, writes or deletes single values of
 * HKCU\Environment. Text is UTF-16 towards Windows and UTF-8 towards callers. There are two ways
 * of reading: readPathValue expands variables, cuts at the first zero and turns a failure into an
 * empty text, while readValue keeps the text unexpanded and refuses what could not be written back
 * unchanged. The writers neither broadcast the change nor touch this process's own PATH;
 * broadcastEnvironmentChange and refreshPathFromRegistry are separate calls.
 */
#include <windows.h>

#include <cstring>

#include "base/strings.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/win32_util.h"

namespace qorin::platform {

using win32::narrow;
using win32::wide;

namespace {

// Asks for the needed length first, then fills a buffer of that size. If either call fails the
// text is returned unexpanded, so its %NAME% parts remain.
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
  if (RegGetValueW(root, subkey, L"Path", flags, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return {};
  // `size` is in bytes: 20 bytes give 20 / 2 + 1 = 11 elements, one of them spare. If the value
  // outgrows the buffer before the second call, that call fails and the result is empty.
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegGetValueW(root, subkey, L"Path", flags, &type, buf.data(), &size) != ERROR_SUCCESS)
    return {};
  // The reported size covers the terminating zero too, so the text is cut at the first zero before
  // it is expanded or split.
  buf.resize(wcsnlen(buf.c_str(), buf.size()));
  if (type == REG_EXPAND_SZ) buf = expand(buf);
  return narrow(buf);
}

}  // namespace

std::vector<std::string> registryPathEntries() {
  std::vector<std::string> out;
  // Machine entries come before user entries, and appendMissingPathEntries keeps that order for
  // those it adds.
  for (const std::string& value :
       {readPathValue(HKEY_LOCAL_MACHINE,
                      L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"),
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
  // PATH is set only when something was added, so repeated calls with an unchanged registry do
  // nothing.
  if (merged != current) (void)setEnv("PATH", merged);
}

void broadcastEnvironmentChange() {
  // user32 is bound here, at its one use: loading it at start-up costs the
  // console program more than anything else it does for most commands.
  HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!user32) return;
  auto send =
      win32::systemFunction<decltype(&::SendMessageTimeoutW)>(user32, "SendMessageTimeoutW");
  DWORD_PTR result = 0;
  if (send) {
    // The 5000 ms limit applies to each top-level window in turn, so the whole broadcast can take
    // longer than that.
    send(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
         SMTO_ABORTIFHUNG, 5000, &result);
  }
  // Left loaded: the broadcast may have created per-thread window state.
}

namespace {

constexpr wchar_t kUserKey[] = L"Environment";

Error registryError(std::string_view what, LSTATUS code) {
  return win32::lastError(std::string(what), static_cast<DWORD>(code));
}

Result<UserPathValue> readValue(const std::string& name) {
  const std::wstring wname = wide(name);
  // The raw bytes, not RegGetValueW's string handling: it would cut the value
  // at a zero inside it and expand nothing for us anyway.
  win32::RegistryKey key;
  LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_QUERY_VALUE, key.put());
  // A missing key, like a missing value below, is not an error: the default UserPathValue has
  // `present` false.
  if (rc == ERROR_FILE_NOT_FOUND) return UserPathValue{};
  if (rc != ERROR_SUCCESS) return fail(registryError("打开注册表项 HKCU\\Environment", rc));
  std::vector<BYTE> data(4096);
  DWORD type = 0;
  // Repeats instead of retrying once, because another program may enlarge the value between two
  // calls. On ERROR_MORE_DATA `size` holds the bytes needed.
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    rc = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (rc == ERROR_FILE_NOT_FOUND) return UserPathValue{};
    if (rc != ERROR_SUCCESS) return fail(registryError("读取注册表值 " + name, rc));
    data.resize(size);
    break;
  }
  auto refuse = [&](std::string_view what) {
    return fail(Error("注册表值 " + name + " " + std::string(what) +
                      "，为免损坏未作修改，请在系统的“环境变量”设置中检查它"));
  };
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    return refuse("不是文本类型（REG_SZ 或 REG_EXPAND_SZ）");
  // An odd byte count would lose its last byte in the division below; 3 bytes would become one
  // unit.
  if (data.size() % sizeof(wchar_t) != 0) return refuse("的内容不完整");
  std::u16string text(data.size() / sizeof(wchar_t), u'\0');
  memcpy(text.data(), data.data(), data.size());
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  // Anything that would not survive the trip to UTF-8 and back would come
  // out changed when we write the value again.
  std::string utf8 = fromUTF16(text);
  if (text.find(u'\0') != std::u16string::npos || toUTF16(utf8) != text)
    return refuse("含有无法原样保留的字符");
  return UserPathValue{true, type == REG_EXPAND_SZ, std::move(utf8)};
}

Status writeValue(const std::string& name, const UserPathValue& v) {
  const std::wstring wname = wide(name);
  const std::u16string text = toUTF16(v.value);
  // The limit counts UTF-16 units without the terminating zero. Checking before the key is opened
  // means that a refused value leaves the registry untouched.
  if (text.size() > kMaxUserPathUnits || text.find(u'\0') != std::u16string::npos) {
    return fail(
        Error("新的用户 PATH 超过 Windows 的长度上限（32767 个字符）或含有空字符，未作修改"));
  }
  win32::RegistryKey key;
  // Opens the key, or creates it if the user has none yet.
  LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                               key.put(), nullptr);
  if (rc != ERROR_SUCCESS) return fail(registryError("打开注册表项 HKCU\\Environment", rc));
  // The size is in bytes and includes the terminating zero: 3 units are stored as (3 + 1) * 2 = 8
  // bytes. readValue strips that zero again.
  rc = RegSetValueExW(key.get(), wname.c_str(), 0, v.expandable ? REG_EXPAND_SZ : REG_SZ,
                      reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  if (rc != ERROR_SUCCESS) return fail(registryError("写入注册表值 " + name, rc));
  return ok();
}

}  // namespace

Result<UserPathValue> readUserPath() { return readValue("Path"); }
Status writeUserPath(const UserPathValue& v) { return writeValue("Path", v); }

Result<UserPathValue> readUserEnvValue(std::string_view name) {
  return readValue(std::string(name));
}

// With `present` false the value is deleted, and a key or value that is already gone counts as
// success, so deleting twice is harmless.
Status writeUserEnvValue(std::string_view name, const UserPathValue& v) {
  if (v.present) return writeValue(std::string(name), v);
  win32::RegistryKey key;
  LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_SET_VALUE, key.put());
  if (rc == ERROR_FILE_NOT_FOUND) return ok();
  if (rc != ERROR_SUCCESS) return fail(registryError("打开注册表项 HKCU\\Environment", rc));
  rc = RegDeleteValueW(key.get(), wide(name).c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    return fail(registryError("删除注册表值 " + std::string(name), rc));
  return ok();
}

}  // namespace qorin::platform
