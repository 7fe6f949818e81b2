// Helpers for the Windows side of the platform layer only; never included
// by portable code, so windows.h stays out of the rest of the code base.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/strings.h"
#include "platform/win32_handles.h"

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

// A function of a system library bound by name, typed as its declaration
// (`decltype(&::Name)`); null when the library lacks it. The detour through
// void* is how an untyped export becomes a typed one.
template <typename F>
F systemFunction(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace qorin::platform::win32
