// Scoped GDI objects, menus and icons. Each undoes on scope exit what its
// constructor did, so no return path leaks a font, brush, menu or icon or
// leaves a device context holding an object that is about to be deleted.
// Declare an owned object before the Selection that puts it into a DC: locals
// end in reverse order, so the DC gets its previous object back before the
// owned one is deleted.
#pragma once

#include <windows.h>

#include <utility>

#include "base/owned.h"

namespace qorin::winui {

using Font = Owned<HFONT, &DeleteObject>;
using Brush = Owned<HBRUSH, &DeleteObject>;
using Bitmap = Owned<HBITMAP, &DeleteObject>;
// From CreateCompatibleDC.
using MemoryDC = Owned<HDC, &DeleteDC>;
// A menu no window owns (a window destroys its own menu bar).
using Menu = Owned<HMENU, &DestroyMenu>;
// An icon the program made (CreateIconIndirect).
using Icon = Owned<HICON, &DestroyIcon>;

// The device context of a window (the whole screen for nullptr), released
// on scope exit.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(WindowDC&& other) noexcept
      : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
  WindowDC& operator=(WindowDC&&) = delete;
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }

  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a DC; the one it replaced is selected back on
// scope exit.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  Selection(Selection&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)),
        previous_(std::exchange(other.previous_, nullptr)) {}
  Selection& operator=(Selection&&) = delete;
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (dc_ && previous_) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A WM_PAINT's BeginPaint, ended by EndPaint on scope exit.
class Paint {
 public:
  explicit Paint(HWND window) : window_(window), dc_(BeginPaint(window, &ps_)) {}
  Paint(Paint&& other) noexcept
      : window_(std::exchange(other.window_, nullptr)), ps_(other.ps_), dc_(other.dc_) {}
  Paint& operator=(Paint&&) = delete;
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;
  ~Paint() {
    if (window_) EndPaint(window_, &ps_);
  }

  HDC dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

}  // namespace qorin::winui
