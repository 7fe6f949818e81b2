// The advanced window ("VelkAdvancedWindow"), created on first use: every
// further single operation of the console program, one button each.
#include "desktop/dialogs.h"
#include "desktop/placement.h"
#include "winui.h"

namespace qorin::winui {

namespace {

HWND advancedWindow = nullptr;

desktop::Box screenBox(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

// Its tasks report into the main window's pane, so it opens where the pane
// stays in sight.
void placeClearOfPane(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const desktop::Box own = screenBox(window);
  const RECT& w = monitor.rcWork;
  if (auto at =
          desktop::placeClearOf(screenBox(mainWindow), screenBox(outputEdit),
                                {w.left, w.top, w.right, w.bottom}, own.width(), own.height())) {
    SetWindowPos(window, nullptr, at->left, at->top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Where the screen has no such place, a task started here brings the pane
// back into view in front of this window.
void revealPane(HWND window) {
  if (IsWindowVisible(mainWindow) && desktop::overlaps(screenBox(window), screenBox(outputEdit))) {
    SetWindowPos(mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

LRESULT CALLBACK advWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT shared; secondaryWindowMessage(window, message, wParam, lParam, 0, shared))
    return shared;
  if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
  if (LOWORD(wParam) == desktop::kAdvancedReport) {
    showReport();
    return 0;
  }
  auto cmd = desktop::advancedCommand(LOWORD(wParam));
  if (!cmd) return 0;
  const desktop::Control* row = desktop::findControl(desktop::advancedLayout(), cmd->id);
  if (row->action.kind == desktop::ActionKind::LaunchRecent) {
    launchRecent(cmd->args[1]);
    return 0;
  }
  if (row->action.kind == desktop::ActionKind::TaskInFolder) {
    // The folder is chosen first; a cancelled picker runs nothing.
    const std::string folder = pickFolder();
    if (folder.empty()) return 0;
    cmd->args.push_back(folder);
  }
  if (cmd->clearsPane) clearOutput();
  runTaskInput("", cmd->args);
  revealPane(window);
  return 0;
}

void createAdvancedWindow() {
  registerClass(ptr(desktop::advancedLayout().className), advWndProc, true);
  HWND w = createWindow(desktop::advancedLayout(), WS_OVERLAPPEDWINDOW);
  if (!w) return;
  advancedWindow = w;
  modernTitleBar(w);
  createControls(w, desktop::advancedLayout());
  placeClearOfPane(w);
  enableDialogKeys(w);
}

}  // namespace

void showAdvanced() {
  if (!advancedWindow) createAdvancedWindow();
  if (!advancedWindow) return;
  ShowWindow(advancedWindow, SW_SHOW);
  SetForegroundWindow(advancedWindow);
}

}  // namespace qorin::winui
