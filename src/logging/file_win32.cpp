#include <windows.h>

#include "logging/logging.h"
#include "platform/win32_util.h"

namespace qorin::logging {

File::~File() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<std::unique_ptr<File>> File::openAppend(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the
  // current end, even with other handles appending to the same file.
  HANDLE h = CreateFileW(platform::win32::wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(platform::win32::lastError("open " + path));
  std::unique_ptr<File> f(new File());
  f->handle_ = reinterpret_cast<intptr_t>(h);
  return f;
}

Status File::writeAll(std::string_view data) {
  DWORD n = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data.data(), static_cast<DWORD>(data.size()),
                 &n, nullptr)) {
    return fail(platform::win32::lastError("write log"));
  }
  return ok();
}

}  // namespace qorin::logging
