#include "winui.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>

namespace qorin::winui {

namespace {

NOTIFYICONDATAW trayIconData{};

enum TrayItem {
  itemShow = 2001,
  itemDoctor = 2002,
  itemClaude = 2003,
  itemCodex = 2004,
  itemQuit = 2005
};

// Copies as much of the text as fits, always leaving the terminating NUL.
template <size_t N>
void copyField(wchar_t (&field)[N], std::string_view text) {
  const WideText wide = ptr(text);
  const wchar_t* src = wide ? static_cast<const wchar_t*>(wide) : L"";
  size_t n = std::min(wcslen(src), N - 1);
  std::copy_n(src, n, field);
  field[n] = L'\0';
}

}  // namespace

HICON makeTrayIcon() {
  // Drawn at the notification area's own size for the display scale, so
  // the shell never scales it (which blurs the letters). The design is on a
  // 32-pixel grid.
  const int size = smallIconSize();
  const auto at = [size](int v) { return MulDiv(v, size, 32); };
  HBITMAP color = CreateBitmap(size, size, 1, 32, nullptr);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, color);
  HBRUSH indigo = CreateSolidBrush(kIndigo);
  HGDIOBJ oldBrush = SelectObject(dc, indigo);
  Ellipse(dc, at(1), at(1), at(31), at(31));
  HFONT bold = CreateFontW(-at(16), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
  HGDIOBJ oldFont = SelectObject(dc, bold);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT r{0, 0, size, size};
  DrawTextW(dc, L"AI", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  SelectObject(dc, oldBrush);
  DeleteObject(bold);
  DeleteObject(indigo);
  DeleteDC(dc);

  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  FillRect(maskDC, &r, white);  // white: transparent
  HGDIOBJ oldMaskBrush = SelectObject(maskDC, black);
  Ellipse(maskDC, at(1), at(1), at(31), at(31));  // black: the opaque disc
  SelectObject(maskDC, oldMask);
  SelectObject(maskDC, oldMaskBrush);
  DeleteObject(white);
  DeleteObject(black);
  DeleteDC(maskDC);

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = color;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);  // the icon holds its own copies
  DeleteObject(color);
  if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
  return icon;
}

void addTrayIcon() {
  trayIconData = NOTIFYICONDATAW{};
  // The record up to the balloon fields, without the icon GUID and balloon
  // icon: every Windows since 2000 takes this size and shows balloons.
  static_assert(sizeof(void*) != 8 || NOTIFYICONDATAW_V2_SIZE == 952);
  trayIconData.cbSize = NOTIFYICONDATAW_V2_SIZE;
  trayIconData.hWnd = mainWindow;
  trayIconData.uID = 1;
  trayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  trayIconData.uCallbackMessage = msgTrayIcon;
  trayIconData.hIcon = makeTrayIcon();
  copyField(trayIconData.szTip, "Lumaren（Quillmoor）— 不懂代码也能写程序");
  Shell_NotifyIconW(NIM_ADD, &trayIconData);
}

void removeTrayIcon() {
  Shell_NotifyIconW(NIM_DELETE, &trayIconData);
  if (trayIconData.hIcon) {
    DestroyIcon(trayIconData.hIcon);
    trayIconData.hIcon = nullptr;
  }
}

void notifyBalloon() {
  NOTIFYICONDATAW balloon = trayIconData;
  balloon.uFlags = NIF_INFO;
  balloon.dwInfoFlags = NIIF_INFO;
  copyField(balloon.szInfoTitle, "已最小化到托盘");
  copyField(balloon.szInfo, "程序还在这里运行：双击图标重新打开，右键图标可选择退出。");
  Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

void trayMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, itemShow, ptr("打开主窗口"));
  AppendMenuW(menu, MF_STRING, itemDoctor, ptr("环境诊断"));
  AppendMenuW(menu, MF_STRING, itemClaude, ptr("启动 Claude"));
  AppendMenuW(menu, MF_STRING, itemCodex, ptr("启动 Codex"));
  AppendMenuW(menu, MF_STRING, itemQuit, ptr("退出"));
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu stays open when the user clicks elsewhere.
  SetForegroundWindow(mainWindow);
  const int chosen =
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, mainWindow, nullptr);
  DestroyMenu(menu);
  switch (chosen) {
    case itemShow:
      ShowWindow(mainWindow, SW_SHOW);
      break;
    case itemDoctor:
      clearOutput();
      runTask({"doctor"});
      break;
    case itemClaude:
      launchRecent("claude");
      break;
    case itemCodex:
      launchRecent("codex");
      break;
    case itemQuit:
      // Running children are not stopped; they finish on their own.
      removeTrayIcon();
      PostQuitMessage(0);
      break;
    default:
      break;
  }
}

}  // namespace qorin::winui
