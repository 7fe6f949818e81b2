#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"

namespace qorin::platform {

void AppendFile::close() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

Result<AppendFile> AppendFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  AppendFile f;
  f.handle_ = fd;
  return f;
}

Status AppendFile::write(std::string_view data) {
  // O_APPEND: one write call is one piece at the end of the file.
  ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
  if (n < 0) return fail(std::string("write log: ") + std::strerror(errno));
  return ok();
}

}  // namespace qorin::platform
