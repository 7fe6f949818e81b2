// qorin-winui: the desktop program. It runs qorin.exe for every task and
// shows that program's output.
#include "winui.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include <thread>

namespace qorin::winui {

namespace {

constexpr std::string_view kWelcome =
    "欢迎使用「Lumaren」（Quillmoor）。\r\n"
    "按编号顺序操作：1 一键安装AI环境 → 2 获取AI Token → 3 打开项目开始写。\r\n"
    "网站/APP/PC/小程序等其他方向环境在 4 高级模式里一键安装；5 关于。\r\n";

int winuiMain() {
  // Before anything measures the screen or makes a window: an unaware
  // program is stretched by Windows at any scale above 100 %, which blurs it.
  enableDpiAwareness();
  activateVisualStyles();
  initUIFont();
  // The bar classes bring the tooltip of the recent-projects list.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  instance = GetModuleHandleW(nullptr);
  registerClasses();
  createMainWindow();
  // The sync thread outlives nothing: it is abandoned when the program ends.
  std::thread(backgroundSync).detach();
  appendText(kWelcome);
  ShowWindow(mainWindow, SW_SHOW);
  UpdateWindow(mainWindow);

  MSG msg;
  for (;;) {
    // A backlog of output is inserted piece by piece whenever no message
    // (input and painting included) is waiting, so a burst of child output
    // never freezes the window.
    if (outputBacklog() && !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      drainOutput();
      continue;
    }
    if (!outputBacklog() && GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    if (msg.message == WM_QUIT) break;
    if (dialogKeys(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

}  // namespace qorin::winui

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (const int helper = qorin::winui::finishUpdateIfAsked(); helper >= 0)
    ExitProcess(static_cast<UINT>(helper));
  // Task threads may still be running: end the process here rather than
  // run static destructors under them. Their children go on alone.
  ExitProcess(static_cast<UINT>(qorin::winui::winuiMain()));
}
