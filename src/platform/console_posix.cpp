#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace qorin::platform {

namespace {

int fdOf(StdStream s) { return s == StdStream::In ? 0 : s == StdStream::Out ? 1 : 2; }

class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Status write(std::string_view data) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail("write: 输出失败");
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return ok();
  }
  bool isProcessStdout() const override { return fd_ == 1; }

 private:
  int fd_;
};

class FdReader : public Reader {
 public:
  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      ssize_t k = ::read(0, buf, n);
      if (k < 0) {
        if (errno == EINTR) continue;
        return fail("read: 读取标准输入失败");
      }
      return static_cast<size_t>(k);
    }
  }
};

}  // namespace

bool isConsole(StdStream s) {
  struct ::stat st{};
  if (::fstat(fdOf(s), &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

HiddenConsoleInput::HiddenConsoleInput() {
  struct termios t{};
  if (!::isatty(0) || ::tcgetattr(0, &t) != 0) return;
  saved_ = t.c_lflag;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(0, TCSANOW, &t) == 0;
}

HiddenConsoleInput::~HiddenConsoleInput() {
  struct termios t{};
  if (!active_ || ::tcgetattr(0, &t) != 0) return;
  t.c_lflag = static_cast<tcflag_t>(saved_);
  ::tcsetattr(0, TCSANOW, &t);
}

Writer& stdoutWriter() {
  static FdWriter w(1);
  return w;
}

Writer& stderrWriter() {
  static FdWriter w(2);
  return w;
}

Reader& stdinReader() {
  static FdReader r;
  return r;
}

}  // namespace qorin::platform
