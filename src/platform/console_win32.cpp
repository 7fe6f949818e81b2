/*
 * Connects the process's standard streams to Writer and Reader objects, converting between the
 * program's UTF-8 and the console's UTF-16 on the way. GetConsoleMode succeeds only for a console
 * handle, so reading and writing both use it to choose between the console calls and plain byte
 * calls for files and pipes. Each stream has one shared object, created on first use, whose
 * pending_ carries bytes from one call to the next. HiddenConsoleInput turns echo off for its
 * lifetime and then puts the saved mode back.
 */
#include <windows.h>

#include <mutex>

#include "platform/console.h"
#include "platform/win32_util.h"

namespace qorin::platform {

namespace {

DWORD stdId(StdStream s) {
  return s == StdStream::In    ? STD_INPUT_HANDLE
         : s == StdStream::Out ? STD_OUTPUT_HANDLE
                               : STD_ERROR_HANDLE;
}

// Bytes at the end of s that start a UTF-8 sequence not yet complete.
size_t incompleteTail(const std::string& s) {
  const size_t n = s.size();
  // Walks back over continuation bytes to the nearest lead byte and compares the length it
  // announces with the bytes present. For a string ending in E4 BD, k reaches 2 at E4, which needs
  // 3, so 2 bytes are held back; once the third byte is there the result is 0.
  for (size_t k = 1; k <= 3 && k <= n; ++k) {
    const auto c = static_cast<unsigned char>(s[n - k]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > k ? k : 0;
  }
  return 0;
}

class HandleWriter : public Writer {
 public:
  explicit HandleWriter(StdStream s) : stream_(s) {}

  Status write(std::string_view data) override {
    // Covers pending_ as well as the output, so a sequence split by one caller is not mixed up
    // with bytes from another thread.
    std::lock_guard lock(mu_);
    HANDLE h = GetStdHandle(stdId(stream_));
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return ok();  // no stream: nothing to show
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
      // A console shows UTF-16 correctly whatever its code page; a UTF-8
      // sequence split across writes is held back until it is complete.
      pending_.append(data);
      const size_t complete = pending_.size() - incompleteTail(pending_);
      std::wstring w = win32::wide(std::string_view(pending_).substr(0, complete));
      pending_.erase(0, complete);
      const wchar_t* p = w.data();
      size_t left = w.size();
      while (left > 0) {
        DWORD n = 0;
        if (!WriteConsoleW(h, p, static_cast<DWORD>(left), &n, nullptr))
          return fail(win32::lastError("write"));
        // WriteConsoleW may take fewer units than offered, so the loop goes on from where it
        // stopped.
        p += n;
        left -= n;
      }
      return ok();
    }
    while (!data.empty()) {
      DWORD n = 0;
      if (!WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr)) {
        return fail(win32::lastError("write"));
      }
      data.remove_prefix(n);
    }
    return ok();
  }
  bool isProcessStdout() const override { return stream_ == StdStream::Out; }

 private:
  StdStream stream_;
  std::mutex mu_;
  std::string pending_;
};

class HandleReader : public Reader {
 public:
  Result<size_t> read(char* buf, size_t n) override {
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return size_t{0};
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
      // Console input arrives as UTF-16; hand it out as UTF-8 one piece at a time.
      while (pending_.empty()) {
        wchar_t wbuf[256];
        DWORD got = 0;
        if (!ReadConsoleW(h, wbuf, 256, &got, nullptr)) return fail(win32::lastError("read"));
        if (got == 0) return size_t{0};
        // Ctrl+Z at the start of a line is the console's end of input.
        if (got >= 1 && wbuf[0] == 0x1A) return size_t{0};
        pending_ = win32::narrow(std::wstring_view(wbuf, got));
      }
      // A buffer smaller than the converted text gets the front of it and the rest waits: with 10
      // bytes pending and n of 4, three calls return 4, 4 and 2 before the console is read again.
      size_t k = pending_.size() < n ? pending_.size() : n;
      pending_.copy(buf, k);
      pending_.erase(0, k);
      return k;
    }
    DWORD got = 0;
    if (!ReadFile(h, buf, static_cast<DWORD>(n), &got, nullptr)) {
      DWORD e = GetLastError();
      // A pipe whose writing end has closed reports an error rather than zero bytes; to the caller
      // both mean end of input.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return size_t{0};
      return fail(win32::lastError("read", e));
    }
    return static_cast<size_t>(got);
  }

 private:
  std::string pending_;
};

}  // namespace

bool isConsole(StdStream s) {
  HANDLE h = GetStdHandle(stdId(s));
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  return GetFileType(h) == FILE_TYPE_CHAR;
}

HiddenConsoleInput::HiddenConsoleInput() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;
  saved_ = mode;
  // Only the echo bit is cleared, so line editing stays as it was. active_ records whether the
  // change took effect, and the destructor restores the mode only then.
  active_ = SetConsoleMode(h, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

HiddenConsoleInput::~HiddenConsoleInput() {
  if (active_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(saved_));
}

Writer& stdoutWriter() {
  static HandleWriter w(StdStream::Out);
  return w;
}

Writer& stderrWriter() {
  static HandleWriter w(StdStream::Err);
  return w;
}

Reader& stdinReader() {
  static HandleReader r;
  return r;
}

}  // namespace qorin::platform
