/*
 * Turns window layouts written in 96-DPI pixels into real Win32 windows, and holds the handles and
 * helpers the windows share. A window class is registered first, then createWindow makes the
 * top-level window and createControls its children, both through create, which applies scale and
 * font. controlOfKind later finds a child by its position in the layout. Once running, secondary
 * windows pass their messages to secondaryWindowMessage before their own handling. Text is UTF-8
 * inside the program and is converted to and from UTF-16 at the system calls.
 */
#include "base/strings.h"
#include "qorin_settings.h"
#include "winui.h"
// After windows.h, which it needs.
#include <commctrl.h>
#include <shellapi.h>

namespace qorin::winui {

// registerClass and create both pass this handle, and Windows looks up a program's own classes by
// it, so it must hold the same value for both.
HINSTANCE instance = nullptr;
// Null until initUIFont runs; a window created before that is sent no font.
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
  // A system call stops reading at the first NUL, so such a text would be silently cut short; the
  // conversion yields a null pointer instead.
  if (utf8.find('\0') != std::string_view::npos) {
    valid_ = false;
    return;
  }
  std::u16string u = toUTF16(utf8);
  text_.assign(u.begin(), u.end());
}

std::string fromWide(std::wstring_view text) {
  // Both character types are 16 bits wide on Windows. The length goes along, so the view needs no
  // terminator.
  return fromUTF16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

HWND create(std::string_view className, std::string_view text, DWORD style, int x, int y, int width,
            int height, HWND parent, int id) {
  const UINT dpi = dpiOf(parent);
  // For a child the menu argument carries its control id; a top-level window passes 0, which means
  // no menu.
  HWND h = CreateWindowExW(0, ptr(className), ptr(text), style, scaled(x, dpi), scaled(y, dpi),
                           scaled(width, dpi), scaled(height, dpi), parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (!h) return h;
  UINT own = dpi;
  if (!parent) {
    // A window that opens on a monitor of another scale than the primary one
    // gets that monitor's size at once.
    own = dpiOf(h);
    // For example, a 400 wide window created at 96 DPI on a 144 DPI monitor grows to 600. Its
    // position stays as it was.
    if (own != dpi) {
      SetWindowPos(h, nullptr, 0, 0, scaled(width, own), scaled(height, own),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (!(style & WS_POPUP)) {
    // The unscaled numbers are recorded, so a later DPI change starts from the layout and rounding
    // does not add up. Popups are left out because their coordinates are not relative to the
    // parent.
    rememberBaseRect(h, x, y, width, height);
  }
  if (uiFont) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(uiFontFor(own)), TRUE);
  return h;
}

namespace {

struct ControlClass {
  const char* name;
  DWORD style;
};

// Maps a layout row's kind to a system window class and its style bits. WS_GROUP marks where a
// group starts, which lasts until the next control with that bit in creation order, so the order
// of rows matters.
ControlClass controlClass(desktop::ControlKind kind) {
  using K = desktop::ControlKind;
  constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;
  // Tab and Shift+Tab stop at the buttons, the edits and the lists.
  constexpr DWORD kButton = kVisible | WS_TABSTOP;
  constexpr DWORD kEdit = kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  switch (kind) {
    case K::Banner:
      return {kBannerClass, kVisible};
    case K::Button:
      return {"BUTTON", kButton};
    case K::DefaultButton:
      return {"BUTTON", kButton | BS_DEFPUSHBUTTON};
    // Without WS_VISIBLE it stays unseen until something shows it.
    case K::HiddenButton:
      return {"BUTTON", WS_CHILD | WS_TABSTOP};
    case K::GroupBox:
      return {"BUTTON", kVisible | BS_GROUPBOX};
    case K::Label:
      return {"STATIC", kVisible};
    // Starting a new group here ends the radio buttons' group before it.
    case K::GroupEndLabel:
      return {"STATIC", kVisible | WS_GROUP};
    case K::StepsLabel:
      return {"STATIC", kVisible | SS_EDITCONTROL};
    // The radio buttons are one group, moved through with the arrow keys.
    case K::FirstRadio:
      return {"BUTTON", kVisible | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON};
    // Has no tab stop of its own: Tab enters the group once and the arrow keys do the rest.
    case K::Radio:
      return {"BUTTON", kVisible | BS_AUTORADIOBUTTON};
    case K::Edit:
      return {"EDIT", kEdit};
    case K::PasswordEdit:
      return {"EDIT", kEdit | ES_PASSWORD};
    case K::OutputPane:
      return {"EDIT", kVisible | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_READONLY |
                          ES_AUTOVSCROLL | ES_MULTILINE};
    // ES_AUTOHSCROLL keeps long lines whole and scrolls sideways, where the output pane wraps
    // them.
    case K::ReportBox:
      return {"EDIT", kVisible | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                          ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL};
    case K::ProgressBar:
      return {"msctls_progress32", kVisible};
    case K::ProjectList:
      // The owner-drawn list keeps every item's text, which the project code
      // reads back when an item is launched.
      return {"LISTBOX", kVisible | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT |
                             LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE | LBS_OWNERDRAWFIXED |
                             LBS_NOTIFY};
  }
  return {"STATIC", kVisible};
}

}  // namespace

HWND createWindow(const desktop::WindowLayout& layout, DWORD style) {
  const desktop::Rect& r = layout.rect;
  return create(layout.className, layout.title, style, r.x, r.y, r.width, r.height, nullptr, 0);
}

std::vector<HWND> createControls(HWND window, const desktop::WindowLayout& layout) {
  std::vector<HWND> made;
  // A control that fails to be created still adds its null handle, which keeps the handles and the
  // layout's rows at the same index.
  for (const desktop::Control& c : layout.controls) {
    const ControlClass cls = controlClass(c.kind);
    const desktop::Rect& r = c.rect;
    made.push_back(create(cls.name, desktop::labelOf(c), cls.style, r.x, r.y, r.width, r.height,
                          window, c.id));
  }
  return made;
}

HWND controlOfKind(const desktop::WindowLayout& layout, const std::vector<HWND>& made,
                   desktop::ControlKind kind) {
  for (size_t i = 0; i < made.size() && i < layout.controls.size(); ++i) {
    if (layout.controls[i].kind == kind) return made[i];
  }
  return nullptr;
}

bool secondaryWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int defaultId,
                            LRESULT& result) {
  // The result is meaningful only when true is returned; after false the caller must still handle
  // the message.
  if (whiteControls(message, wParam, result)) return true;
  if (dialogNavigation(window, message, wParam, lParam, defaultId, result)) return true;
  switch (message) {
    case WM_CLOSE:
      // The default handling would destroy the window; hiding keeps its handle and controls for
      // the next showing.
      ShowWindow(window, SW_HIDE);
      result = 0;
      return true;
    case WM_DPICHANGED:
      onDpiChanged(window, wParam, lParam);
      result = 0;
      return true;
    default:
      return false;
  }
}

namespace {
// ShellExecuteW's results up to this one are errors.
constexpr INT_PTR kShellExecuteFailedMax = 32;
}  // namespace

void openWebPage(HWND owner, const std::string& address, std::string_view caption) {
  // The shell's "open" reports a missing handler for the address (a result of
  // 32 or less), which starting a helper program would not.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, L"open", ptr(address), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= kShellExecuteFailedMax) {
    MessageBoxW(owner, ptr("无法打开浏览器，请手动访问：" + address), ptr(caption), MB_ICONERROR);
  }
}

void registerClass(const wchar_t* name, WNDPROC proc, bool whiteBackground) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = proc;
  cls.hInstance = instance;
  // A system colour used as a class brush is given as its index plus one, so that index 0 differs
  // from no brush.
  if (whiteBackground) cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = name;
  RegisterClassExW(&cls);  // a repeated registration fails harmlessly
}

// Read-only edits, such as the output pane, ask through WM_CTLCOLORSTATIC. The background colour
// fills behind the text and the returned brush the rest; that brush belongs to the system and must
// not be deleted.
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
