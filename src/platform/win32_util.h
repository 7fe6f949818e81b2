// Helpers for the Windows side of the platform layer only; never included
// by portable code, so windows.h stays out of the rest of the code base.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/strings.h"

namespace qorin::platform::win32 {

inline std::wstring wide(std::string_view s) {
  std::u16string u = toUTF16(s);
  return std::wstring(u.begin(), u.end());
}

inline std::string narrow(std::wstring_view s) {
  return fromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}

// The system's message for a Win32 error code, in UTF-8, without the line end.
std::string systemMessage(DWORD code);

// An Error from GetLastError() (or the given code) with a kind for the
// common cases: "what: system message".
Error lastError(std::string_view what, DWORD code = GetLastError());

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// A function of a system library bound by name, typed as its declaration
// (`decltype(&::Name)`); null when the library lacks it. The detour through
// void* is how an untyped export becomes a typed one.
template <typename F>
F systemFunction(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace qorin::platform::win32
