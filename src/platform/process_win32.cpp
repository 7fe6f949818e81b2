#include <windows.h>

#include <atomic>
#include <thread>

#include "base/strings.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/process_impl.h"
#include "platform/win32_util.h"

namespace qorin::platform {

using win32::Handle;
using win32::lastError;
using win32::narrow;
using win32::wide;

namespace {

bool isFile(const std::string& path) {
  DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> pathExts() {
  std::string pe = getEnvOr("PATHEXT");
  std::vector<std::string> exts;
  for (auto& e : split(pe, ";")) {
    std::string x = asciiLower(std::string(trimSpace(e)));
    if (x.empty()) continue;
    if (x[0] != '.') x = "." + x;
    exts.push_back(x);
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};
  return exts;
}

std::optional<std::string> findExecutable(const std::string& file,
                                          const std::vector<std::string>& exts) {
  if (!winpath::ext(file).empty() && isFile(file)) return file;
  for (const auto& e : exts) {
    std::string f = file + e;
    if (isFile(f)) return f;
  }
  return std::nullopt;
}

std::string systemCmdExe() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  std::string dir = n ? narrow(std::wstring_view(buf, n)) : "C:\\Windows\\System32";
  return dir + "\\cmd.exe";
}

Status makePipe(Handle& readEnd, Handle& writeEnd) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return fail(lastError("CreatePipe"));
  readEnd = Handle(r);
  writeEnd = Handle(w);
  return ok();
}

Result<Handle> inheritableCopy(HANDLE h) {
  HANDLE dup = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return fail(lastError("DuplicateHandle"));
  }
  return Handle(dup);
}

Result<Handle> nullDevice(bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open NUL"));
  return Handle(h);
}

Result<Handle> inheritedStd(DWORD id, bool write) {
  HANDLE h = GetStdHandle(id);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullDevice(write);
  auto copy = inheritableCopy(h);
  if (!copy) return nullDevice(write);
  return copy;
}

std::wstring environmentBlock(const std::vector<std::string>& env) {
  std::wstring block;
  for (const auto& e : env) {
    block += wide(e);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

struct Launch {
  std::wstring app;
  std::wstring cmdline;
  std::optional<std::vector<std::string>> env;  // nullopt: inherit ours
};

// Every script goes through here, so no caller can forget the switch that
// keeps cmd.exe from running a program planted in the child's folder.
Result<Launch> prepare(const Command& cmd) {
  if (isCmdScript(cmd.program)) {
    auto line = cmd.pausePrompt.empty()
                    ? cmdScriptCommandLine(cmd.program, cmd.args)
                    : cmdScriptCommandLinePausing(cmd.program, cmd.args, cmd.pausePrompt);
    if (!line) return fail(line.error());
    const std::string cmdExe = systemCmdExe();
    // /q: what we read from a script must be its output, not the interpreter
    // echoing the script's lines with its prompt (Wine's cmd even echoes
    // npm's "::" comment line). The agent's own window keeps its line.
    const std::string echo = cmd.newConsole ? "" : "/q ";
    return Launch{wide(cmdExe), wide("cmd.exe " + echo + *line),
                  cmdScriptEnvironment(cmd.env ? *cmd.env : environment())};
  }
  return Launch{wide(cmd.program), wide(windowsCommandLine(cmd.program, cmd.args)), cmd.env};
}

// The child inherits exactly its three standard handles (an explicit handle
// list), so a reader sees the end of the stream when this child ends, and a
// program started from it does not keep our pipes open. With a new console
// nothing is inherited.
// A job the child is put in before it runs, so everything it starts is in it
// too. Kill-on-close makes the tree end with this process unless the child
// is to outlive it or shares our interactive console.
Handle makeJob(bool endsWithUs) {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid() || !endsWithUs) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// Programs the child left behind after ending on its own (an editor window
// it opened, for example) are no longer ours to end.
void releaseJob(HANDLE job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

bool sharesOurConsole(const Command& cmd) {
  DWORD mode = 0;
  return !cmd.newConsole && cmd.in == InMode::Inherit &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

// `job`, when given, receives the child before its first instruction runs.
Result<Handle> createChild(const Launch& launch, const Command& cmd, HANDLE in, HANDLE out,
                           HANDLE err, HANDLE job = nullptr) {
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  std::vector<char> attrBuf;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  struct AttrGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST a = nullptr;
    ~AttrGuard() {
      if (a) DeleteProcThreadAttributeList(a);
    }
  } attrGuard;
  HANDLE list[3] = {in, out, err};
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  BOOL inherit = FALSE;
  if (!cmd.newConsole) {
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    attrBuf.resize(attrSize);
    attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
      return fail(lastError("attribute list"));
    attrGuard.a = attrs;
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, sizeof list,
                                   nullptr, nullptr)) {
      return fail(lastError("attribute list"));
    }
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in;
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = attrs;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  if (cmd.noWindow) flags |= CREATE_NO_WINDOW;
  if (cmd.newConsole) flags |= CREATE_NEW_CONSOLE;
  if (job) flags |= CREATE_SUSPENDED;
  std::wstring envBlock;
  if (launch.env) envBlock = environmentBlock(*launch.env);
  std::wstring dir = wide(cmd.dir);
  std::wstring cmdline = launch.cmdline;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(launch.app.c_str(), cmdline.data(), nullptr, nullptr, inherit, flags,
                      launch.env ? envBlock.data() : nullptr,
                      cmd.dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi)) {
    return fail(lastError("启动 " + cmd.program + " 失败"));
  }
  const Handle thread(pi.hThread);
  if (job) {
    // Without the job (a system that refuses it) only the child can be
    // ended; that is still better than not starting.
    AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(thread.get());
  }
  return Handle(pi.hProcess);
}

}  // namespace

Result<std::string> lookPath(std::string_view name) {
  const std::string n(name);
  const auto exts = pathExts();
  if (n.find_first_of(":\\/") != std::string::npos) {
    if (auto f = findExecutable(n, exts)) return *f;
    return fail("exec: " + n + ": 找不到可执行文件", ErrorKind::NotFound);
  }
  for (auto& dir : split(getEnvOr("PATH"), ";")) {
    std::string d(trimSpace(dir));
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
    // A relative entry would resolve against the current folder: never used.
    if (d.empty() || !winpath::isAbs(d)) continue;
    if (auto f = findExecutable(winpath::join({d, n}), exts)) return *f;
  }
  return fail("exec: \"" + n + "\": 在 PATH 中找不到可执行文件", ErrorKind::NotFound);
}

namespace {

void readAll(Handle h, const OutputFunc& onData) {
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    // The write end closing shows as a broken pipe: the normal end.
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr) || n == 0) break;
    if (onData) onData(std::string_view(buf, n));
  }
}

void writeAll(Handle h, std::string data) {
  std::string_view d = data;
  while (!d.empty()) {
    DWORD n = 0;
    if (!WriteFile(h.get(), d.data(), static_cast<DWORD>(d.size()), &n, nullptr)) break;
    d.remove_prefix(n);
  }
}

class Win32Process : public Process::Impl {
 public:
  Win32Process(Handle process, Handle job) : process_(std::move(process)), job_(std::move(job)) {}

  Result<uint32_t> wait() override {
    joinStreams();
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED)
      return fail(lastError("wait"));
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return fail(lastError("GetExitCodeProcess"));
    if (job_.valid() && !killed_) releaseJob(job_.get());
    return uint32_t{code};
  }

  // The handles stay open until this object goes, so they never name another
  // process; on an ended tree the calls fail and change nothing.
  void kill() override {
    killed_ = true;
    if (job_.valid()) TerminateJobObject(job_.get(), kKilledExitCode);
    // The child itself may not be in the job (a refused assignment).
    TerminateProcess(process_.get(), kKilledExitCode);
  }

 private:
  Handle process_;
  Handle job_;
  std::atomic<bool> killed_{false};
};

bool piped(OutMode m) { return m == OutMode::Capture || m == OutMode::Writer; }

}  // namespace

Result<Process> start(const Command& cmd, OutputFunc onOut, OutputFunc onErr) {
  auto launch = prepare(cmd);
  if (!launch) return fail(launch.error());

  Handle childIn, childOut, childErr;
  Handle inWrite, outRead, errRead;
  switch (cmd.in) {
    case InMode::Inherit: {
      auto h = inheritedStd(STD_INPUT_HANDLE, false);
      if (!h) return fail(h.error());
      childIn = std::move(*h);
      break;
    }
    case InMode::Null: {
      auto h = nullDevice(false);
      if (!h) return fail(h.error());
      childIn = std::move(*h);
      break;
    }
    case InMode::Data:
      if (auto s = makePipe(childIn, inWrite); !s) return fail(s.error());
      SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
      break;
  }
  auto setupOut = [&](OutMode mode, DWORD id, Handle& child, Handle& parentRead) -> Status {
    if (piped(mode)) {
      if (auto s = makePipe(parentRead, child); !s) return s;
      SetHandleInformation(parentRead.get(), HANDLE_FLAG_INHERIT, 0);
      return ok();
    }
    if (mode == OutMode::AsStdout) return ok();
    auto h = mode == OutMode::Null ? nullDevice(true) : inheritedStd(id, true);
    if (!h) return fail(h.error());
    child = std::move(*h);
    return ok();
  };
  if (auto s = setupOut(cmd.out, STD_OUTPUT_HANDLE, childOut, outRead); !s) return fail(s.error());
  if (cmd.err == OutMode::AsStdout) {
    auto h = inheritableCopy(childOut.get());
    if (!h) return fail(h.error());
    childErr = std::move(*h);
  } else if (auto s = setupOut(cmd.err, STD_ERROR_HANDLE, childErr, errRead); !s) {
    return fail(s.error());
  }

  Handle job = makeJob(!cmd.outlivesUs && !sharesOurConsole(cmd));
  auto created =
      createChild(*launch, cmd, childIn.get(), childOut.get(), childErr.get(), job.get());
  if (!created) return fail(created.error());
  // Our copies of the child's ends must go, or the streams never end.
  childIn.reset();
  childOut.reset();
  childErr.reset();

  auto impl = std::make_unique<Win32Process>(std::move(*created), std::move(job));
  if (inWrite.valid()) impl->threads.emplace_back(writeAll, std::move(inWrite), cmd.inData);
  if (outRead.valid()) impl->threads.emplace_back(readAll, std::move(outRead), std::move(onOut));
  if (errRead.valid()) impl->threads.emplace_back(readAll, std::move(errRead), std::move(onErr));
  return Process(std::move(impl));
}

void endChildrenOnInterrupt() {}

Status startDetached(const Command& cmd) {
  auto launch = prepare(cmd);
  if (!launch) return fail(launch.error());
  Handle in, out, err;
  if (!cmd.newConsole) {
    auto i = cmd.in == InMode::Null ? nullDevice(false) : inheritedStd(STD_INPUT_HANDLE, false);
    auto o = cmd.out == OutMode::Null ? nullDevice(true) : inheritedStd(STD_OUTPUT_HANDLE, true);
    auto e = cmd.err == OutMode::Null ? nullDevice(true) : inheritedStd(STD_ERROR_HANDLE, true);
    if (!i) return fail(i.error());
    if (!o) return fail(o.error());
    if (!e) return fail(e.error());
    in = std::move(*i);
    out = std::move(*o);
    err = std::move(*e);
  }
  auto created = createChild(*launch, cmd, in.get(), out.get(), err.get());
  if (!created) return fail(created.error());
  return ok();
}

}  // namespace qorin::platform
