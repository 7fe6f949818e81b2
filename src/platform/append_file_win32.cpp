#include <windows.h>

#include "platform/append_file.h"
#include "platform/win32_util.h"

namespace qorin::platform {

void AppendFile::close() {
  if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

Result<AppendFile> AppendFile::open(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the
  // current end, even with other handles appending to the same file.
  HANDLE h = CreateFileW(win32::wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(win32::lastError("open " + path));
  AppendFile f;
  f.handle_ = reinterpret_cast<intptr_t>(h);
  return f;
}

Status AppendFile::write(std::string_view data) {
  DWORD n = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data.data(), static_cast<DWORD>(data.size()),
                 &n, nullptr)) {
    return fail(win32::lastError("write log"));
  }
  return ok();
}

}  // namespace qorin::platform
