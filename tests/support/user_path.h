// The user's Path value in the registry of the test machine (a Wine prefix in
// CI), read and set directly, and put back as it was when the guard ends.
#pragma once
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

namespace qorin::testing {

class SavedUserPath {
 public:
  SavedUserPath() { saved_ = read(type_); }
  ~SavedUserPath() {
    if (saved_) {
      set(*saved_, type_);
      return;
    }
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"Path");
      RegCloseKey(key);
    }
  }
  SavedUserPath(const SavedUserPath&) = delete;
  SavedUserPath& operator=(const SavedUserPath&) = delete;

  static std::optional<std::wstring> read(DWORD& type) {
    std::wstring buf(32768, L'\0');
    DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     &type, buf.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    buf.resize(wcslen(buf.c_str()));
    return buf;
  }
  static void set(const std::wstring& v, DWORD type) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Path", 0, type, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

 private:
  std::optional<std::wstring> saved_;
  DWORD type_ = REG_EXPAND_SZ;
};

}  // namespace qorin::testing

#endif
