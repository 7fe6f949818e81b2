// The banner strip at the top of the main window and the background sync
// that may change its text, the featured provider, and the program itself.
#include "desktop/banner.h"

#include "backend/backend.h"
#include "base/strings.h"
#include "desktop/updater.h"
#include "gdi.h"
#include "logging/logging.h"
#include "platform/env.h"
#include "qorin_settings.h"
#include "winui.h"

#ifdef QORIN_WINUI_TEST_BACKEND
#include "platform/fs.h"
#include "platform/path.h"
#endif

namespace qorin::winui {

namespace {

// Never destroyed: the sync thread may still use it while the process ends.
desktop::BannerContent& banner() {
  static auto* b = new desktop::BannerContent();
  return *b;
}

// A negative height asks for the character height, not the cell's.
HFONT bannerFont(int characterHeight, int weight) {
  return CreateFontW(-characterHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei UI");
}

void drawBanner(HWND window, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  const int h = client.bottom - client.top;
  for (int y = 0; y < h; ++y) {
    const desktop::Rgb c = desktop::bannerRowColor(y, h);
    RECT row{client.left, client.top + y, client.right, client.top + y + 1};
    const Brush brush(CreateSolidBrush(RGB(c.red, c.green, c.blue)));
    FillRect(dc, &row, brush.get());
  }
  const std::string text = banner().text();
  const UINT dpi = dpiOf(window);
  const Font headline(bannerFont(scaled(30, dpi), FW_BOLD));
  const Font body(bannerFont(scaled(16, dpi), FW_NORMAL));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  constexpr UINT kOneLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  {
    const Selection font(dc, headline.get());
    RECT headBand{client.left, client.top + scaled(6, dpi), client.right,
                  client.top + scaled(44, dpi)};
    DrawTextW(dc, ptr(desktop::kBannerHeadline), -1, &headBand, kOneLine);
  }
  const Selection font(dc, body.get());
  RECT textBand{client.left, client.top + scaled(44, dpi), client.right,
                client.top + scaled(68, dpi)};
  if (const WideText wide = ptr(text)) DrawTextW(dc, wide, -1, &textBand, kOneLine);
}

void setAd(std::string text, std::string link) {
  banner().set(std::move(text), std::move(link));
  // Any thread may ask for a repaint; the paint itself runs on the UI thread.
  InvalidateRect(bannerWindow, nullptr, TRUE);
}

void checkUpdate(int64_t code) {
  std::unique_ptr<logging::File> log;
  if (auto f = logging::Open()) log = std::move(*f);
  desktop::UpdateHooks hooks;
  hooks.versionText = appVersion;
  hooks.versionCode = code;
  hooks.backendURL = backendURL();
  hooks.tempDir = platform::tempDir();
  hooks.publish = publish;
  hooks.quit = [] { PostMessageW(mainWindow, msgQuit, 0, 0); };
  hooks.log = [&](std::string_view msg) {
    if (log) (void)log->writeLine("[升级] " + std::string(msg));
  };
  hooks.startInstaller = [&hooks](const std::string& package) {
    return startUpdateInstall(package, hooks.log);
  };
  hooks.lockPath = updateLockPath();
  hooks.publicKeyHex = updatePublicKey();
  hooks.attemptRecord = updateAttemptRecord();
  hooks.downloadPageURL = settings::kDownloadPageURL;
  desktop::checkForUpdate(hooks);
}

}  // namespace

#ifdef QORIN_WINUI_TEST_BACKEND
// Test builds only: the GUI tests start a local backend on a free port and
// leave its base URL in backend-url.txt beside the program.
std::string backendURL() {
  static const std::string url = [] {
    auto exe = platform::executablePath();
    if (!exe) return std::string(settings::kBackendURL);
    auto text = platform::readFile(platform::joinPath(platform::dirName(*exe), "backend-url.txt"));
    std::string u = text ? std::string(trimSpace(*text)) : "";
    return u.empty() ? std::string(settings::kBackendURL) : u;
  }();
  return url;
}
#else
std::string backendURL() { return settings::kBackendURL; }
#endif

LRESULT CALLBACK bannerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      const Paint paint(window);
      drawBanner(window, paint.dc());
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_LBUTTONUP: {
      // The strip has no caption of its own: a failure is told under the
      // title of the window it sits in.
      openWebPage(mainWindow, banner().clickTarget(downloadPageURL), desktop::mainLayout().title);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void backgroundSync() {
#ifdef QORIN_WINUI_TEST_BACKEND
  backend::setBaseURLForTesting(backendURL());
#endif
  desktop::SyncHooks hooks;
  hooks.setFeatured = [](std::string key) { setFeatured(key); };
  hooks.setAd = setAd;
  hooks.checkUpdate = checkUpdate;
  desktop::syncWithBackend(appVersion, settings::kVersionCode, hooks);
}

}  // namespace qorin::winui
