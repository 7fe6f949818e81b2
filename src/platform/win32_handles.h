// The owners of the Windows handles that both the platform layer and the
// desktop program hold: each closes or frees its handle on scope exit. Only
// Windows code includes this header (it brings in windows.h).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include "base/owned.h"

namespace qorin::platform::win32 {

// CreateFile reports failure with INVALID_HANDLE_VALUE, the other kernel
// calls with null: neither is closed.
inline bool isOpenHandle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A kernel object: file, pipe, process, thread or job.
using Handle = Owned<HANDLE, &CloseHandle, &isOpenHandle>;
using RegistryKey = Owned<HKEY, &RegCloseKey>;
// Memory the system allocated for the caller with LocalAlloc
// (CommandLineToArgvW, FormatMessage's own buffer).
template <typename Pointer>
using LocalMemory = Owned<Pointer, &LocalFree>;
// Memory a COM object allocated for the caller (shell paths and item lists).
template <typename Pointer>
using TaskMemory = Owned<Pointer, &CoTaskMemFree>;

template <typename Interface>
void releaseCOM(Interface* object) {
  object->Release();
}
// A reference to a COM object.
template <typename Interface>
using COM = Owned<Interface*, &releaseCOM<Interface>>;

}  // namespace qorin::platform::win32
