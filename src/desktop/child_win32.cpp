#include <windows.h>

#include "desktop/child.h"
#include "platform/win32_util.h"

namespace qorin::desktop {

using platform::win32::Handle;
using platform::win32::lastError;
using platform::win32::wide;

namespace {

class PipeReader : public Reader {
 public:
  explicit PipeReader(Handle h) : h_(std::move(h)) {}
  Result<size_t> read(char* buf, size_t n) override {
    DWORD got = 0;
    if (!ReadFile(h_.get(), buf, static_cast<DWORD>(n), &got, nullptr)) {
      // The write end closing shows as a broken pipe: the normal end.
      if (GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
      return fail(lastError("read pipe"));
    }
    return size_t{got};
  }

 private:
  Handle h_;
};

class Win32Child : public Child {
 public:
  Win32Child(Handle process, Handle out, Handle err)
      : process_(std::move(process)), out_(std::move(out)), err_(std::move(err)) {}
  Reader& out() override { return out_; }
  Reader& err() override { return err_; }
  Result<uint32_t> wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED)
      return fail(lastError("wait"));
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return fail(lastError("GetExitCodeProcess"));
    return uint32_t{code};
  }

 private:
  Handle process_;
  PipeReader out_;
  PipeReader err_;
};

// Both ends are made inheritable; the caller clears the flag on its own end.
Status makePipe(Handle& readEnd, Handle& writeEnd) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return fail(lastError("CreatePipe"));
  readEnd = Handle(r);
  writeEnd = Handle(w);
  return ok();
}

}  // namespace

Result<std::unique_ptr<Child>> startChild(const platform::Command& cmd) {
  Handle childIn, inWrite, outRead, childOut, errRead, childErr;
  if (cmd.in == platform::InMode::Data) {
    if (auto s = makePipe(childIn, inWrite); !s) return fail(s.error());
    SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    childIn = Handle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                 OPEN_EXISTING, 0, nullptr));
    if (!childIn.valid()) return fail(lastError("open NUL"));
  }
  if (auto s = makePipe(outRead, childOut); !s) return fail(s.error());
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  if (auto s = makePipe(errRead, childErr); !s) return fail(s.error());
  SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);

  // Only the three standard handles go to the child. Without the list it
  // would also inherit the pipe ends of tasks being started at the same time
  // on other threads, and their readers would wait for this child to end.
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
    return fail(lastError("attribute list"));
  struct AttrGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~AttrGuard() { DeleteProcThreadAttributeList(a); }
  } guard{attrs};
  HANDLE list[3] = {childIn.get(), childOut.get(), childErr.get()};
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, sizeof list,
                                 nullptr, nullptr)) {
    return fail(lastError("attribute list"));
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = childIn.get();
  si.StartupInfo.hStdOutput = childOut.get();
  si.StartupInfo.hStdError = childErr.get();
  si.lpAttributeList = attrs;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (cmd.noWindow) flags |= CREATE_NO_WINDOW;
  const std::wstring app = wide(cmd.program);
  std::wstring cmdline = wide(platform::windowsCommandLine(cmd.program, cmd.args));
  const std::wstring dir = wide(cmd.dir);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmdline.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      cmd.dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi)) {
    return fail(lastError("启动 " + cmd.program + " 失败"));
  }
  CloseHandle(pi.hThread);
  Handle process(pi.hProcess);
  // Our copies of the child's ends must go, or the streams never end.
  childIn.reset();
  childOut.reset();
  childErr.reset();

  if (inWrite.valid()) {
    std::string_view d = cmd.inData;
    while (!d.empty()) {
      DWORD n = 0;
      if (!WriteFile(inWrite.get(), d.data(), static_cast<DWORD>(d.size()), &n, nullptr)) break;
      d.remove_prefix(n);
    }
    inWrite.reset();
  }
  return std::unique_ptr<Child>(
      new Win32Child(std::move(process), std::move(outRead), std::move(errRead)));
}

}  // namespace qorin::desktop
