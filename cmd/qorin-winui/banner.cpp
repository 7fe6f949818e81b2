// The banner strip at the top of the main window and the background sync
// that may change its text.
#include "winui.h"

namespace qorin::winui {

namespace {

constexpr std::string_view kBuiltInAd = "一键快捷搞定 · 用户无忧 · 不懂代码也能做软件开发";

void drawBanner(HDC dc, const RECT& client) {
  HBRUSH fill = CreateSolidBrush(kIndigo);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  HGDIOBJ oldFont = uiFont ? SelectObject(dc, uiFont) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT band = client;
  DrawTextW(dc, ptr(kBuiltInAd), -1, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace

LRESULT CALLBACK bannerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    drawBanner(dc, client);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void backgroundSync() {}

}  // namespace qorin::winui
