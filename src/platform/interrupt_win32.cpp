#include <windows.h>

#include <atomic>
#include <optional>

#include "platform/interrupt.h"

namespace qorin::platform {

namespace {

std::optional<Context> gCtx;
std::atomic<bool> gActive{false};

// Runs on a thread of its own that the system creates for the event.
BOOL WINAPI onCtrl(DWORD type) {
  if (!gActive.load()) return FALSE;
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gCtx->cancel();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: give the transfer a moment to
      // stop and remove its partial file first.
      gCtx->cancel();
      for (int i = 0; i < 40 && gActive.load(); ++i) Sleep(100);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

InterruptScope::InterruptScope(const Context& ctx) {
  gCtx = ctx;
  gActive = true;
  SetConsoleCtrlHandler(onCtrl, TRUE);
}

InterruptScope::~InterruptScope() {
  SetConsoleCtrlHandler(onCtrl, FALSE);
  gActive = false;
}

}  // namespace qorin::platform
