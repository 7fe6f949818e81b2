#include "gdi.h"
#include "winui.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>

namespace qorin::winui {

namespace {

NOTIFYICONDATAW trayIconData{};
// The icon trayIconData shows, from makeTrayIcon.
Icon trayIcon;
// The program's one icon in the notification area.
constexpr UINT kTrayIconId = 1;

// The icon's design grid in pixels, and the colour bitmap's bits per pixel.
constexpr int kIconGrid = 32;
constexpr UINT kColorBits = 32;

// NOTIFYICONDATAW up to the balloon fields, as the 64-bit headers size it.
constexpr UINT kNotifyIconV2Bytes64 = 952;

enum TrayItem {
  itemShow = 2001,
  itemDoctor = 2002,
  itemClaude = 2003,
  itemCodex = 2004,
  itemQuit = 2005,
  itemReport = 2006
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
  const auto at = [size](int v) { return MulDiv(v, size, kIconGrid); };
  // The icon holds its own copies of both bitmaps.
  const Bitmap color(CreateBitmap(size, size, 1, kColorBits, nullptr));
  const Bitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  RECT r{0, 0, size, size};
  {
    const MemoryDC dc(CreateCompatibleDC(nullptr));
    const Selection bitmap(dc.get(), color.get());
    const Brush indigo(CreateSolidBrush(kIndigo));
    const Selection brush(dc.get(), indigo.get());
    Ellipse(dc.get(), at(1), at(1), at(31), at(31));
    const Font bold(CreateFontW(-at(16), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
    const Selection font(dc.get(), bold.get());
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), RGB(255, 255, 255));
    DrawTextW(dc.get(), L"AI", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  {
    const MemoryDC dc(CreateCompatibleDC(nullptr));
    const Selection bitmap(dc.get(), mask.get());
    const Brush white(CreateSolidBrush(RGB(255, 255, 255)));
    const Brush black(CreateSolidBrush(RGB(0, 0, 0)));
    FillRect(dc.get(), &r, white.get());  // white: transparent
    const Selection brush(dc.get(), black.get());
    Ellipse(dc.get(), at(1), at(1), at(31), at(31));  // black: the opaque disc
  }

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = color.get();
  HICON icon = CreateIconIndirect(&info);
  if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
  return icon;
}

void addTrayIcon() {
  trayIconData = NOTIFYICONDATAW{};
  // The record up to the balloon fields, without the icon GUID and balloon
  // icon: every Windows since 2000 takes this size and shows balloons.
  static_assert(sizeof(void*) != 8 || NOTIFYICONDATAW_V2_SIZE == kNotifyIconV2Bytes64);
  trayIconData.cbSize = NOTIFYICONDATAW_V2_SIZE;
  trayIconData.hWnd = mainWindow;
  trayIconData.uID = kTrayIconId;
  trayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  trayIconData.uCallbackMessage = msgTrayIcon;
  trayIcon = Icon(makeTrayIcon());
  trayIconData.hIcon = trayIcon.get();
  copyField(trayIconData.szTip, "Lumaren（Quillmoor）— 不懂代码也能写程序");
  Shell_NotifyIconW(NIM_ADD, &trayIconData);
}

void removeTrayIcon() {
  Shell_NotifyIconW(NIM_DELETE, &trayIconData);
  trayIcon.reset();
  trayIconData.hIcon = nullptr;
}

void notifyBalloon() {
  NOTIFYICONDATAW balloon = trayIconData;
  balloon.uFlags = NIF_INFO;
  balloon.dwInfoFlags = NIIF_INFO;
  copyField(balloon.szInfoTitle, "已最小化到托盘");
  copyField(balloon.szInfo, "程序还在这里运行：双击图标重新打开，右键图标可选择退出。");
  Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

namespace {

// The item the user picks from the tray menu, 0 for none; the menu is gone
// before the choice is acted on.
int chooseFromTrayMenu() {
  const Menu menu(CreatePopupMenu());
  AppendMenuW(menu.get(), MF_STRING, itemShow, ptr("打开主窗口"));
  AppendMenuW(menu.get(), MF_STRING, itemDoctor, ptr("环境诊断"));
  AppendMenuW(menu.get(), MF_STRING, itemClaude, ptr("启动 Claude"));
  AppendMenuW(menu.get(), MF_STRING, itemCodex, ptr("启动 Codex"));
  AppendMenuW(menu.get(), MF_STRING, itemReport, ptr("复制诊断信息"));
  AppendMenuW(menu.get(), MF_STRING, itemQuit, ptr("退出"));
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu stays open when the user clicks elsewhere.
  SetForegroundWindow(mainWindow);
  return TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, mainWindow,
                        nullptr);
}

}  // namespace

void trayMenu() {
  const int chosen = chooseFromTrayMenu();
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
    case itemReport:
      showReport();
      break;
    case itemQuit:
      // Running tasks go on alone unless the user chose to stop them.
      if (!confirmQuit()) break;
      removeTrayIcon();
      PostQuitMessage(0);
      break;
    default:
      break;
  }
}

}  // namespace qorin::winui
