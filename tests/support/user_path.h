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
    remove();
  }
  SavedUserPath(const SavedUserPath&) = delete;
  SavedUserPath& operator=(const SavedUserPath&) = delete;

  static std::optional<std::wstring> read(DWORD& type) {
    std::wstring buf(32768, L'\0');
    DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, buf.data(),
                     &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    buf.resize(wcslen(buf.c_str()));
    return buf;
  }
  static void set(const std::wstring& v, DWORD type) {
    setRaw(type, v.c_str(), static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
  }
  // Any type and bytes, as another program could leave them.
  static void setRaw(DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Path", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  static void remove() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"Path");
      RegCloseKey(key);
    }
  }
  // The stored bytes and type, whatever the type.
  static std::optional<std::string> readRaw(DWORD& type) {
    std::string buf(200000, '\0');
    DWORD size = static_cast<DWORD>(buf.size());
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_ANY | RRF_NOEXPAND, &type,
                     buf.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    buf.resize(size);
    return buf;
  }

 private:
  std::optional<std::wstring> saved_;
  DWORD type_ = REG_EXPAND_SZ;
};

}  // namespace qorin::testing

#endif
