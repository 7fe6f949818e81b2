#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/interrupt.h"

namespace qorin::platform {

namespace {

// A signal handler may only do async-signal-safe work: it writes one byte to
// a pipe, and a watcher thread cancels the context.
int gPipe[2] = {-1, -1};
std::optional<Context> gCtx;
std::thread gWatcher;
struct sigaction gOld[3];
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int) {
  const char b = 1;
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &b, 1);
}

}  // namespace

InterruptScope::InterruptScope(const Context& ctx) {
  if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
  gCtx = ctx;
  gWatcher = std::thread([] {
    char b;
    while (::read(gPipe[0], &b, 1) == 1) {
      if (b == 1) {
        gCtx->cancel();
      } else {
        break;  // the scope ends
      }
    }
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &gOld[i]);
}

InterruptScope::~InterruptScope() {
  if (gPipe[1] < 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &gOld[i], nullptr);
  const char stop = 0;
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &stop, 1);
  if (gWatcher.joinable()) gWatcher.join();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
  gCtx.reset();
}

}  // namespace qorin::platform
