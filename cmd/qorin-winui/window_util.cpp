#include "base/strings.h"
#include "qorin_settings.h"
#include "winui.h"

namespace qorin::winui {

HINSTANCE instance = nullptr;
HFONT uiFont = nullptr;
HWND mainWindow = nullptr;
HWND bannerWindow = nullptr;
HWND progressBar = nullptr;
HWND outputEdit = nullptr;
HWND projectList = nullptr;
bool balloonShown = false;

const std::string appVersion = settings::kVersion;
const std::string downloadPageURL = settings::kDownloadPageURL;

WideText::WideText(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) {
    valid_ = false;
    return;
  }
  std::u16string u = toUTF16(utf8);
  text_.assign(u.begin(), u.end());
}

std::string fromWide(std::wstring_view text) {
  return fromUTF16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

HWND create(std::string_view className, std::string_view text, DWORD style, int x, int y, int width,
            int height, HWND parent, int id) {
  const UINT dpi = dpiOf(parent);
  HWND h = CreateWindowExW(0, ptr(className), ptr(text), style, scaled(x, dpi), scaled(y, dpi),
                           scaled(width, dpi), scaled(height, dpi), parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (!h) return h;
  UINT own = dpi;
  if (!parent) {
    // A window that opens on a monitor of another scale than the primary one
    // gets that monitor's size at once.
    own = dpiOf(h);
    if (own != dpi) {
      SetWindowPos(h, nullptr, 0, 0, scaled(width, own), scaled(height, own),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (!(style & WS_POPUP)) {
    rememberBaseRect(h, x, y, width, height);
  }
  if (uiFont) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(uiFontFor(own)), TRUE);
  return h;
}

void registerClass(const wchar_t* name, WNDPROC proc, bool whiteBackground) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = proc;
  cls.hInstance = instance;
  if (whiteBackground) cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = name;
  RegisterClassExW(&cls);  // a repeated registration fails harmlessly
}

bool whiteControls(UINT message, WPARAM wParam, LRESULT& result) {
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      return true;
    default:
      return false;
  }
}

}  // namespace qorin::winui
