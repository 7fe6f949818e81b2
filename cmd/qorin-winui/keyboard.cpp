// Dialog-style keys (Tab, Shift+Tab, arrows, Enter, Esc) for the program's
// modeless windows. They are ordinary window classes, not dialogs, so the
// dialog manager's requests that only the dialog class answers are answered
// here (some systems' dialog manager moves the focus itself in such a window,
// others ask it with WM_NEXTDLGCTL).
#include "winui.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace qorin::winui {

namespace {

std::vector<HWND>& keyWindows() {
  static std::vector<HWND> windows;
  return windows;
}

// The control that had the focus when a window was deactivated; it gets it
// back on activation, as in a dialog.
std::unordered_map<HWND, HWND>& savedFocus() {
  static std::unordered_map<HWND, HWND> focus;
  return focus;
}

bool isPushButton(HWND control) {
  return (SendMessageW(control, WM_GETDLGCODE, 0, 0) &
          (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void focusControl(HWND control) {
  SetFocus(control);
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(control, EM_SETSEL, 0, -1);
}

}  // namespace

void enableDialogKeys(HWND window) {
  if (std::find(keyWindows().begin(), keyWindows().end(), window) == keyWindows().end()) {
    keyWindows().push_back(window);
  }
}

bool dialogKeys(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  const auto& windows = keyWindows();
  if (std::find(windows.begin(), windows.end(), root) == windows.end()) return false;
  return IsDialogMessageW(root, &msg) != FALSE;
}

bool dialogNavigation(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int defaultId,
                      LRESULT& result) {
  switch (message) {
    case WM_NEXTDLGCTL: {
      HWND focus = GetFocus();
      if (focus && !IsChild(window, focus)) focus = nullptr;
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(window, focus, wParam != 0);
      if (target) focusControl(target);
      result = 0;
      return true;
    }
    case DM_GETDEFID: {
      // A focused push button is what Enter presses, as in a dialog; else the
      // window's default button.
      HWND focus = GetFocus();
      const int id =
          focus && IsChild(window, focus) && isPushButton(focus) ? GetDlgCtrlID(focus) : defaultId;
      result = id ? MAKELRESULT(id, DC_HASDEFID) : 0;
      return true;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) savedFocus()[window] = focus;
        return false;
      }
      if (auto found = savedFocus().find(window);
          found != savedFocus().end() && IsWindow(found->second) &&
          IsWindowVisible(found->second) && IsWindowEnabled(found->second)) {
        SetFocus(found->second);
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace qorin::winui
