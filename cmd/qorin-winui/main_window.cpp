#include "winui.h"
// After windows.h, which they need.
#include <commctrl.h>

namespace qorin::winui {

namespace {

namespace ids = desktop;
// The dialog manager sends IDCANCEL for Esc: the key and the button are one.
static_assert(ids::kMainCancelTask == IDCANCEL);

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
    case ids::kMainProjectList:
      if (code == LBN_DBLCLK) launchSelectedProject();
      break;
    case ids::kMainSetup: {
      const desktop::Action& setup = desktop::findControl(desktop::mainLayout(), id)->action;
      if (setup.clearsPane) clearOutput();
      runTask(setup.args);
      break;
    }
    case ids::kMainToken:
      showTokenDialog();
      // The featured provider's sign-up page opens beside the dialog.
      runTask({"register", featuredProvider()});
      break;
    case ids::kMainOpenProject:
      launchProject();
      break;
    case ids::kMainAdvanced:
      showAdvanced();
      break;
    case ids::kMainAbout:
      showAbout();
      break;
    case ids::kMainCancelTask:
      cancelTasks();
      break;
    default:
      break;
  }
}

}  // namespace

void registerClasses() {
  registerClass(ptr(desktop::mainLayout().className), wndProc, true);
  // The banner paints all of itself: no background to erase first.
  registerClass(ptr(kBannerClass), bannerWndProc, false);
}

void createMainWindow() {
  const desktop::WindowLayout& layout = desktop::mainLayout();
  mainWindow = createWindow(layout, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  modernTitleBar(mainWindow);
  const std::vector<HWND> made = createControls(mainWindow, layout);
  using K = desktop::ControlKind;
  bannerWindow = controlOfKind(layout, made, K::Banner);
  progressBar = controlOfKind(layout, made, K::ProgressBar);
  outputEdit = controlOfKind(layout, made, K::OutputPane);
  projectList = controlOfKind(layout, made, K::ProjectList);
  SendMessageW(progressBar, PBM_SETRANGE32, 0, 100);
  SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  addTrayIcon();
  // A multi-line edit stops taking text at about 32K characters unless the
  // limit is lifted, and a long npm install easily prints more than that.
  SendMessageW(outputEdit, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(outputEdit, paneKeys, 0, 0);
  addProjectTip();
  refreshProjects();
  enableDialogKeys(mainWindow);
}

void showAbout() {
  appendText("Lumaren（Quillmoor）" + appVersion + "\r\n官网：" + downloadPageURL + "\r\n");
  openWebPage(mainWindow, downloadPageURL, "关于");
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
      if (wParam == ids::kMainProjectList) {
        drawProjectItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return 1;
      }
      break;
    case WM_MEASUREITEM:
      if (wParam == ids::kMainProjectList) {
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
