// Display scale. The windows are laid out in pixels of a 96-DPI screen and
// every position, size and font is scaled to the DPI of the monitor a window
// is on, so Windows never stretches the program's bitmap (which blurs text).
#include "gdi.h"
#include "winui.h"

#include <map>
#include <unordered_map>

namespace qorin::winui {

namespace {

constexpr UINT kBaseDpi = 96;
// The small icon's size at kBaseDpi, for a system that does not say.
constexpr int kSmallIconAtBase = 16;
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, a pseudo-handle older SDK
// headers lack.
constexpr INT_PTR kPerMonitorAwareV2 = -4;

// Bound by name: older Windows versions lack the per-monitor calls, and a
// missing export must not keep the program from starting.
template <typename F>
F user32Proc(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwareFn = BOOL(WINAPI*)();
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using MetricsForDpiFn = int(WINAPI*)(int, UINT);

// The child windows' 96-DPI rectangles, from which every relayout starts, so
// moving between scales never accumulates rounding.
std::unordered_map<HWND, RECT>& baseRects() {
  static std::unordered_map<HWND, RECT> rects;
  return rects;
}

UINT screenDpi() {
  const WindowDC screen(nullptr);
  const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

}  // namespace

void enableDpiAwareness() {
  // The system-aware call serves Windows versions before 10 1703.
  if (auto setContext = user32Proc<SetContextFn>("SetProcessDpiAwarenessContext")) {
    if (setContext(reinterpret_cast<HANDLE>(kPerMonitorAwareV2))) return;
  }
  if (auto setAware = user32Proc<SetAwareFn>("SetProcessDPIAware")) setAware();
}

UINT dpiOf(HWND window) {
  static const auto forWindow = user32Proc<DpiForWindowFn>("GetDpiForWindow");
  if (window && forWindow) {
    if (const UINT dpi = forWindow(window)) return dpi;
  }
  static const UINT system = screenDpi();
  return system;
}

int scaled(int value, UINT dpi) {
  return MulDiv(value, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}

HFONT uiFontFor(UINT dpi) {
  // One font per scale in use, kept for the life of the process: windows on
  // two monitors may use two at once, and there are only a few scales.
  static std::map<UINT, HFONT> fonts;
  if (dpi == dpiOf(nullptr) && uiFont) return uiFont;
  HFONT& font = fonts[dpi];
  if (!font) font = makeUIFont(dpi);
  return font;
}

int smallIconSize() {
  static const auto forDpi = user32Proc<MetricsForDpiFn>("GetSystemMetricsForDpi");
  const int size = forDpi ? forDpi(SM_CXSMICON, dpiOf(nullptr)) : GetSystemMetrics(SM_CXSMICON);
  return size > 0 ? size : kSmallIconAtBase;
}

void rememberBaseRect(HWND child, int x, int y, int width, int height) {
  baseRects()[child] = RECT{x, y, x + width, y + height};
}

void applyDpi(HWND window, UINT dpi) {
  HFONT font = uiFontFor(dpi);
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    auto found = baseRects().find(c);
    if (found == baseRects().end()) continue;
    const RECT& r = found->second;
    SetWindowPos(c, nullptr, scaled(r.left, dpi), scaled(r.top, dpi), scaled(r.right - r.left, dpi),
                 scaled(r.bottom - r.top, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void onDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  // The suggested rectangle keeps the window under the pointer while it is
  // dragged across the monitors' edge.
  if (const auto* r = reinterpret_cast<const RECT*>(lParam)) {
    SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  applyDpi(window, HIWORD(wParam));
}

}  // namespace qorin::winui
