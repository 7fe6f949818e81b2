// The diagnostic report window ("VelkReportWindow"), created on first use:
// the console program's redacted report in a read-only box, so the user sees
// what they hand over, with 复制 and 保存到文件.
#include <cstring>
#include <memory>
#include <thread>

#include "desktop/report.h"
#include "desktop/task.h"
#include "winui.h"
// After windows.h, which they need.
#include <commdlg.h>

namespace qorin::winui {

namespace {

namespace ids = desktop;

HWND reportWindow = nullptr;
HWND reportBox = nullptr;
// The report as shown, for 复制 and 保存到文件; empty until it has arrived.
std::string reportText;
// One collection at a time; a second request while it runs only shows the window.
bool collecting = false;

void setBoxText(std::string_view text) {
  const WideText wide = ptr(desktop::withCRLF(text));
  SendMessageW(reportBox, WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(wide ? static_cast<const wchar_t*>(wide) : L""));
}

void collect() {
  if (collecting) return;
  collecting = true;
  reportText.clear();
  setBoxText("正在收集诊断信息，请稍候……");
  // The report runs the doctor's probes: seconds, not for the UI thread.
  HWND window = reportWindow;
  std::thread([window] {
    auto report = desktop::loadReport(desktop::findCLI);
    auto* text = new std::string(report ? *report : "错误：" + report.error().message());
    if (!PostMessageW(window, msgReportReady, report ? 1 : 0, reinterpret_cast<LPARAM>(text)))
      delete text;
  }).detach();
}

constexpr int kClipboardAttempts = 20;
constexpr DWORD kClipboardRetryMs = 50;

void copyToClipboard(HWND window) {
  if (reportText.empty()) return;
  const std::wstring wide = [] {
    const WideText w = ptr(desktop::withCRLF(reportText));
    return std::wstring(w ? static_cast<const wchar_t*>(w) : L"");
  }();
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return;
  if (void* p = GlobalLock(memory)) {
    memcpy(p, wide.c_str(), bytes);
    GlobalUnlock(memory);
  }
  bool handedOver = false;
  // Another program (a clipboard manager, Wine's own copy to X11) may hold
  // the clipboard for a moment after every change: ask again before giving up.
  bool opened = false;
  for (int attempt = 0; attempt < kClipboardAttempts && !opened; ++attempt) {
    if (attempt > 0) Sleep(kClipboardRetryMs);
    opened = OpenClipboard(window) != FALSE;
  }
  if (opened) {
    EmptyClipboard();
    // The clipboard owns the memory once it has taken it.
    handedOver = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
  }
  if (!handedOver) {
    GlobalFree(memory);
    MessageBoxW(window, ptr("无法写入剪贴板，请稍后再试，或改用“保存到文件”。"), ptr("复制"),
                MB_ICONERROR);
  }
}

void saveToFile(HWND window) {
  if (reportText.empty()) return;
  wchar_t file[MAX_PATH] = L"quillmoor-诊断信息.txt";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window;
  ofn.lpstrFilter = L"文本文件 (*.txt)\0*.txt\0所有文件 (*.*)\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = L"txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return;
  const bool saved = static_cast<bool>(desktop::saveReport(fromWide(file), reportText));
  if (!saved) {
    MessageBoxW(window, ptr("保存失败：请换一个文件夹（例如桌面）再试。"), ptr("保存到文件"),
                MB_ICONERROR);
  }
}

LRESULT CALLBACK reportWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT shared;
      secondaryWindowMessage(window, message, wParam, lParam, ids::kReportCopy, shared))
    return shared;
  switch (message) {
    case msgReportReady: {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
      collecting = false;
      // A failure is shown but never copied as if it were the report.
      reportText = wParam ? *text : std::string();
      setBoxText(*text);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case ids::kReportCopy:
          copyToClipboard(window);
          return 0;
        case ids::kReportSave:
          saveToFile(window);
          return 0;
        case IDCANCEL:
          ShowWindow(window, SW_HIDE);
          return 0;
        default:
          return 0;
      }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void createReportWindow() {
  const desktop::WindowLayout& layout = desktop::reportLayout();
  registerClass(ptr(layout.className), reportWndProc, true);
  HWND w = createWindow(layout, WS_OVERLAPPEDWINDOW);
  if (!w) return;
  reportWindow = w;
  modernTitleBar(w);
  createControls(w, layout);
  reportBox = GetDlgItem(w, ids::kReportText);
  SendMessageW(reportBox, EM_SETLIMITTEXT, 0, 0);
  enableDialogKeys(w);
}

}  // namespace

void showReport() {
  if (!reportWindow) createReportWindow();
  if (!reportWindow) return;
  collect();
  ShowWindow(reportWindow, SW_SHOW);
  SetForegroundWindow(reportWindow);
}

}  // namespace qorin::winui
