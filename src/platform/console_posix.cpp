#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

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

// While the input is hidden, a signal that ends the process (Ctrl+C, a
// closed terminal, kill) would leave the user's shell without echo. The
// handler puts the terminal back and then lets the signal do what it did
// before. Only async-signal-safe calls happen in it.
struct termios gShown;
volatile sig_atomic_t gHidden = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gBefore[std::size(kEndingSignals)];
bool gHandled[std::size(kEndingSignals)];

void showInputAgain() {
  if (gHidden) {
    ::tcsetattr(0, TCSANOW, &gShown);
    gHidden = 0;
  }
}

void restoreHandlers() {
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (gHandled[i]) ::sigaction(kEndingSignals[i], &gBefore[i], nullptr);
    gHandled[i] = false;
  }
}

void onEndingSignal(int sig) {
  const int savedErrno = errno;
  showInputAgain();
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == sig) ::sigaction(sig, &gBefore[i], nullptr);
  }
  ::raise(sig);
  errno = savedErrno;
}

}  // namespace

bool isConsole(StdStream s) {
  struct ::stat st {};
  if (::fstat(fdOf(s), &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

HiddenConsoleInput::HiddenConsoleInput() {
  struct termios t {};
  if (gHidden || !::isatty(0) || ::tcgetattr(0, &t) != 0) return;
  gShown = t;
  // The handlers go in first, so no moment exists with echo off and the
  // default action of these signals in place.
  struct sigaction sa {};
  sa.sa_handler = onEndingSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    gHandled[i] = false;
    if (::sigaction(kEndingSignals[i], nullptr, &gBefore[i]) != 0) continue;
    // A signal the process was told to ignore stays ignored.
    if (!(gBefore[i].sa_flags & SA_SIGINFO) && gBefore[i].sa_handler == SIG_IGN) continue;
    gHandled[i] = ::sigaction(kEndingSignals[i], &sa, nullptr) == 0;
  }
  gHidden = 1;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(0, TCSANOW, &t) == 0;
  if (!active_) {
    gHidden = 0;
    restoreHandlers();
  }
}

HiddenConsoleInput::~HiddenConsoleInput() {
  if (!active_) return;
  showInputAgain();
  restoreHandlers();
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
