#include "winui.h"
// After windows.h, which it needs.
#include <dwmapi.h>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::winui {

namespace {

// The published dependency on version 6 of the common controls. The program
// carries no resources, so the manifest is written and activated at run time.
constexpr std::string_view kManifest =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><dependency><dependentAssembly>)"
    R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" )"
    R"(processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)"
    R"(</dependentAssembly></dependency></assembly>)";
// Its length, checked when building: the text is pieced together from raw
// strings, and a change to it (or a formatter joining the pieces otherwise)
// must be a deliberate one.
constexpr size_t kManifestBytes = 367;
static_assert(kManifest.size() == kManifestBytes);

// Kept active for the life of the process and never released.
HANDLE activationContext = INVALID_HANDLE_VALUE;

}  // namespace

void activateVisualStyles() {
  const std::string path = platform::joinPath(platform::tempDir(), "qorin-comctl.manifest");
  if (!platform::writeFile(path, kManifest, 0600)) return;
  const WideText source = ptr(path);
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.lpSource = source;
  HANDLE h = CreateActCtxW(&ctx);
  if (h == INVALID_HANDLE_VALUE) return;
  ULONG_PTR cookie = 0;
  if (ActivateActCtx(h, &cookie)) activationContext = h;
}

HFONT makeUIFont(UINT dpi) {
  return CreateFontW(-scaled(13, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

void initUIFont() { uiFont = makeUIFont(dpiOf(nullptr)); }

void modernTitleBar(HWND window) {
  // Numbers rather than names: older SDK headers lack some of them, and a
  // Windows version without an attribute simply keeps its default.
  constexpr DWORD kCaptionColor = 35, kDarkMode = 20, kCornerPreference = 33;
  constexpr DWORD kRoundCorners = 2;  // a value of kCornerPreference
  const COLORREF caption = kIndigo;
  const BOOL dark = TRUE;
  const DWORD round = kRoundCorners;
  DwmSetWindowAttribute(window, kCaptionColor, &caption, sizeof caption);
  DwmSetWindowAttribute(window, kDarkMode, &dark, sizeof dark);
  DwmSetWindowAttribute(window, kCornerPreference, &round, sizeof round);
}

}  // namespace qorin::winui
