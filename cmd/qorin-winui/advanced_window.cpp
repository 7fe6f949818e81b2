// The advanced window ("VelkAdvancedWindow"), created on first use: every
// further single operation of the console program, one button each.
#include "desktop/dialogs.h"
#include "desktop/placement.h"
#include "winui.h"

namespace qorin::winui {

namespace {

HWND advancedWindow = nullptr;
// Opens a window of its own rather than running a task.
constexpr int kReportButton = 2120;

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
  if (LRESULT colors; whiteControls(message, wParam, colors)) return colors;
  if (LRESULT keys; dialogNavigation(window, message, wParam, lParam, 0, keys)) return keys;
  switch (message) {
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_DPICHANGED:
      onDpiChanged(window, wParam, lParam);
      return 0;
    case WM_COMMAND: {
      if (LOWORD(wParam) == kReportButton) {
        showReport();
        return 0;
      }
      auto cmd = desktop::advancedCommand(LOWORD(wParam));
      if (!cmd) return 0;
      if (cmd->id == desktop::kAdvancedLaunchCodex) {
        // The program's own folder is no project: the newest Codex project,
        // or one the user picks.
        launchRecent("codex");
        return 0;
      }
      if (cmd->id == desktop::kAdvancedDocs) {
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
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void createAdvancedWindow() {
  registerClass(L"VelkAdvancedWindow", advWndProc, true);

  HWND w = create("VelkAdvancedWindow", "高级模式 - Quillmoor", WS_OVERLAPPEDWINDOW, 120, 120, 730,
                  332, nullptr, 0);
  if (!w) return;
  advancedWindow = w;
  modernTitleBar(w);
  constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
  struct Control {
    const char* cls;
    const char* text;
    DWORD style;
    int x, y, width, height, id;
  };
  static constexpr Control kControls[] = {
      {"BUTTON", "一键安装（按开发方向）", kGroup, 12, 10, 706, 76, 0},
      {"BUTTON", "基础AI编程环境", kButton, 20, 36, 136, 32, 4101},
      {"BUTTON", "网站开发环境", kButton, 164, 36, 128, 32, 4102},
      {"BUTTON", "APP 开发环境", kButton, 300, 36, 128, 32, 4103},
      {"BUTTON", "PC 软件开发环境", kButton, 436, 36, 140, 32, 4104},
      {"BUTTON", "微信小程序环境", kButton, 584, 36, 128, 32, 4105},
      {"BUTTON", "单项安装 / 诊断 / 文档 / 注册 / 启动", kGroup, 12, 94, 706, 174, 0},
      {"BUTTON", "环境诊断", kButton, 20, 120, 128, 32, 2101},
      {"BUTTON", "安装 Node.js", kButton, 156, 120, 128, 32, 2102},
      {"BUTTON", "安装 Python", kButton, 292, 120, 128, 32, 2103},
      {"BUTTON", "安装 Codex", kButton, 428, 120, 128, 32, 2104},
      {"BUTTON", "安装 Claude", kButton, 564, 120, 140, 32, 2110},
      {"BUTTON", "注册 Kimi", kButton, 20, 160, 128, 32, 2105},
      {"BUTTON", "启动 Codex", kButton, 156, 160, 128, 32, 2106},
      {"BUTTON", "注册 DeepSeek", kButton, 292, 160, 132, 32, 2107},
      {"BUTTON", "注册 Claude 官方", kButton, 432, 160, 148, 32, 2108},
      {"BUTTON", "注册 Codex 官方", kButton, 584, 160, 132, 32, 2109},
      {"BUTTON", "打开需求文档（md）", kButton, 20, 200, 160, 32, 2111},
      {"BUTTON", "测试连接 Claude", kButton, 188, 200, 124, 32, 2112},
      {"BUTTON", "测试连接 Codex", kButton, 320, 200, 120, 32, 2113},
      {"BUTTON", "复制诊断信息", kButton, 448, 200, 120, 32, kReportButton},
      {"BUTTON", "国内源测速并设置", kButton, 576, 200, 136, 32, 2114},
      {"STATIC", "任务输出显示在主窗口日志中；已装的组件会自动跳过。", kLabel, 16, 276, 640, 20, 0},
  };
  for (const auto& c : kControls)
    create(c.cls, c.text, c.style, c.x, c.y, c.width, c.height, w, c.id);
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
