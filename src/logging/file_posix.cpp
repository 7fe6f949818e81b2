#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "logging/logging.h"

namespace qorin::logging {

File::~File() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

Result<std::unique_ptr<File>> File::openAppend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  std::unique_ptr<File> f(new File());
  f->handle_ = fd;
  return f;
}

Status File::writeAll(std::string_view data) {
  // O_APPEND: one write call is one line at the end of the file.
  ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
  if (n < 0) return fail(std::string("write log: ") + std::strerror(errno));
  return ok();
}

}  // namespace qorin::logging
