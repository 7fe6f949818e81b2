#include "winui.h"
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

namespace qorin::winui {

namespace {

constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;
// Tab and Shift+Tab stop at the buttons, the pane and the list.
constexpr DWORD kButton = kChildVisible | WS_TABSTOP;

// The owner-drawn list keeps every item's text, which the project code reads
// back when an item is launched.
constexpr DWORD kProjectListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL |
                                    LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE |
                                    LBS_OWNERDRAWFIXED | LBS_NOTIFY;

constexpr DWORD kOutputStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL |
                               ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;

constexpr int kRowHeight = 30;

// A multi-line edit asks for every key, Tab included, which would trap the
// keyboard in the read-only pane; it keeps the arrows and Page keys.
LRESULT CALLBACK paneKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
  LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
  return result;
}

void onCommand(int id, int code) {
  switch (id) {
    case idProjectList:
      if (code == LBN_DBLCLK) launchSelectedProject();
      break;
    case idSetup:
      clearOutput();
      runTask({"preset", "base", "--yes"});
      break;
    case idToken:
      showTokenDialog();
      // The featured provider's sign-up page opens beside the dialog.
      runTask({"register", featuredProvider()});
      break;
    case idOpenProject:
      launchProject();
      break;
    case idAdvanced:
      showAdvanced();
      break;
    case idAbout:
      showAbout();
      break;
    case idCancelTask:
      cancelTasks();
      break;
    default:
      break;
  }
}

}  // namespace

void registerClasses() {
  registerClass(L"VelkNativeWindow", wndProc, true);
  // The banner paints all of itself: no background to erase first.
  registerClass(L"VelkBanner", bannerWndProc, false);
}

void createMainWindow() {
  mainWindow = create("VelkNativeWindow", "Lumaren - Quillmoor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      100, 100, 760, 645, nullptr, 0);
  modernTitleBar(mainWindow);
  bannerWindow = create("VelkBanner", "", kChildVisible, 16, 16, 710, 72, mainWindow, 0);
  create("BUTTON", "1. 一键安装AI环境", kButton, 16, 100, 220, 32, mainWindow, idSetup);
  create("BUTTON", "2. 获取AI Token", kButton, 244, 100, 220, 32, mainWindow, idToken);
  create("BUTTON", "3. 打开项目（Claude）", kButton, 468, 100, 220, 32, mainWindow, idOpenProject);
  create("BUTTON", "4. 高级模式", kButton, 16, 140, 220, 32, mainWindow, idAdvanced);
  create("BUTTON", "5. 关于", kButton, 244, 140, 220, 32, mainWindow, idAbout);
  progressBar = create("msctls_progress32", "", kChildVisible, 16, 184, 412, 18, mainWindow, 0);
  // Shown only while a task runs.
  create("BUTTON", "取消", WS_CHILD | WS_TABSTOP, 436, 180, 80, 26, mainWindow, idCancelTask);
  SendMessageW(progressBar, PBM_SETRANGE32, 0, 100);
  SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  addTrayIcon();
  outputEdit = create("EDIT", "", kOutputStyle, 16, 212, 500, 378, mainWindow, 0);
  // A multi-line edit stops taking text at about 32K characters unless the
  // limit is lifted, and a long npm install easily prints more than that.
  SendMessageW(outputEdit, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(outputEdit, paneKeys, 0, 0);
  create("STATIC", "最近项目（双击启动）", kChildVisible, 526, 186, 200, 18, mainWindow, 0);
  projectList =
      create("LISTBOX", "", kProjectListStyle, 526, 212, 200, 378, mainWindow, idProjectList);
  addProjectTip();
  refreshProjects();
  enableDialogKeys(mainWindow);
}

void showAbout() {
  appendText("Lumaren（Quillmoor）" + appVersion + "\r\n官网：" + downloadPageURL + "\r\n");
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(mainWindow, L"open", ptr(downloadPageURL), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= kShellExecuteFailedMax) {
    MessageBoxW(mainWindow, ptr("无法打开浏览器，请手动访问：" + downloadPageURL), ptr("关于"),
                MB_ICONERROR);
  }
}

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT colors; whiteControls(message, wParam, colors)) return colors;
  if (LRESULT keys; dialogNavigation(window, message, wParam, lParam, 0, keys)) return keys;
  switch (message) {
    case WM_DESTROY:
      removeTrayIcon();
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // Closing only hides: the program and its tasks go on in the tray.
      ShowWindow(mainWindow, SW_HIDE);
      if (!balloonShown) {
        balloonShown = true;
        notifyBalloon();
      }
      return 0;
    case WM_DRAWITEM:
      if (wParam == idProjectList) {
        drawProjectItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return 1;
      }
      break;
    case WM_MEASUREITEM:
      if (wParam == idProjectList) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight =
            static_cast<UINT>(scaled(kRowHeight, dpiOf(window)));
        return 1;
      }
      break;
    case WM_COMMAND:
      onCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == projectList) {
        projectContextMenu(lParam);
        return 0;
      }
      break;
    case WM_NOTIFY:
      if (LRESULT tip; projectTip(reinterpret_cast<NMHDR*>(lParam), tip)) return tip;
      break;
    case WM_DPICHANGED:
      onDpiChanged(window, wParam, lParam);
      SendMessageW(projectList, LB_SETITEMHEIGHT, 0, scaled(kRowHeight, HIWORD(wParam)));
      return 0;
    case msgOutput:
      drainOutput();
      return 0;
    case msgTaskEnded:
      updateCancelButton();
      return 0;
    case msgTrayIcon:
      if (lParam == WM_RBUTTONUP)
        trayMenu();
      else if (lParam == WM_LBUTTONUP)
        ShowWindow(mainWindow, SW_SHOW);
      return 0;
    case msgQuit:
      removeTrayIcon();
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      // Windows is signing off, or an installer asked the program to close:
      // the process ends after this, so the tray icon must go now.
      if (wParam) removeTrayIcon();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qorin::winui
