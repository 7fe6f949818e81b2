#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/process_impl.h"

extern char** environ;

namespace qorin::platform {

namespace {

struct Pipe {
  int r = -1, w = -1;
  ~Pipe() { closeBoth(); }
  void closeBoth() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
    r = w = -1;
  }
};

Status makePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  p.r = fds[0];
  p.w = fds[1];
  return ok();
}

std::vector<char*> cstrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

bool isExecutableFile(const std::string& path) {
  struct ::stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

Result<std::string> lookPath(std::string_view name) {
  std::string n(name);
  if (n.find('/') != std::string::npos) {
    if (isExecutableFile(n)) return n;
    return fail("exec: " + n + ": 找不到可执行文件", ErrorKind::NotFound);
  }
  const std::string path = getEnvOr("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    // An empty or relative entry would mean the current folder: never used.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = posixpath::join({dir, n});
    if (isExecutableFile(candidate)) return candidate;
  }
  return fail("exec: \"" + n + "\": 在 PATH 中找不到可执行文件", ErrorKind::NotFound);
}

namespace {

// The one set-up of every child: its signal mask cleared and the signals a
// program usually leaves at their defaults reset (we may ignore SIGPIPE or
// catch SIGINT; the child must not inherit that), its own session for a new
// console, and a PATH without relative entries.
Result<pid_t> spawn(const Command& cmd, posix_spawn_file_actions_t* fa, bool ownGroup = false) {
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(fa, cmd.dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (cmd.newConsole) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<std::string> argvS;
  argvS.push_back(cmd.program);
  argvS.insert(argvS.end(), cmd.args.begin(), cmd.args.end());
  auto argv = cstrings(argvS);
  // The child runs in a folder of the user's choosing (a project): a relative
  // PATH entry there would let that folder supply the programs it runs.
  std::vector<std::string> envS = withoutRelativePathEntries(cmd.env ? *cmd.env : environment());
  auto envp = cstrings(envS);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, cmd.program.c_str(), fa, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return fail("启动 " + cmd.program + " 失败：" + std::strerror(rc),
                rc == ENOENT ? ErrorKind::NotFound : ErrorKind::Other);
  }
  return pid;
}

struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

void readAll(int fd, const OutputFunc& onData) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (onData) onData(std::string_view(buf, static_cast<size_t>(n)));
  }
  ::close(fd);
}

void writeAll(int fd, std::string data) {
  // A child that exits without reading must not kill us with SIGPIPE.
  // Blocking it for this thread only leaves the rest of the process alone;
  // the signal the failed write left pending is taken before unblocking.
  sigset_t pipeSet, oldSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
  std::string_view d = data;
  bool broken = false;
  while (!d.empty()) {
    ssize_t n = ::write(fd, d.data(), d.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = n < 0 && errno == EPIPE;
      break;
    }
    d.remove_prefix(static_cast<size_t>(n));
  }
  if (broken) {
    timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  ::close(fd);
}

// The process groups of running children that end with us, for the signal
// handler: a fixed table of atomics, as a handler may not take locks.
constexpr size_t kMaxGroups = 256;
std::atomic<pid_t> gGroups[kMaxGroups];
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void trackGroup(pid_t pgid) {
  for (auto& g : gGroups) {
    pid_t none = 0;
    if (g.compare_exchange_strong(none, pgid)) return;
  }
}

void untrackGroup(pid_t pgid) {
  for (auto& g : gGroups) {
    pid_t mine = pgid;
    if (g.compare_exchange_strong(mine, 0)) return;
  }
}

void forwardAndEnd(int sig) {
  for (auto& g : gGroups) {
    if (pid_t pgid = g.load(); pgid > 0) ::kill(-pgid, sig);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A child given our terminal stays in our process group: a background group
// reading the terminal would be stopped, and the terminal's own Ctrl+C
// already reaches the whole foreground group.
bool sharesOurTerminal(const Command& cmd) {
  return cmd.in == InMode::Inherit && ::isatty(STDIN_FILENO) == 1;
}

class PosixProcess : public Process::Impl {
 public:
  PosixProcess(pid_t pid, bool ownGroup, bool tracked)
      : pid_(pid), ownGroup_(ownGroup), tracked_(tracked) {
    if (tracked_) trackGroup(pid_);
  }
  ~PosixProcess() override {
    if (tracked_) untrackGroup(pid_);
  }

  Result<uint32_t> wait() override {
    joinStreams();
    // Waits without reaping first, so kill() can never hit a reused pid.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
      if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
    }
    int status = 0;
    {
      std::lock_guard lock(mu_);
      while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
      }
      reaped_ = true;
    }
    if (WIFSIGNALED(status)) return 128 + static_cast<uint32_t>(WTERMSIG(status));
    return static_cast<uint32_t>(WEXITSTATUS(status));
  }

  // Until the child is reaped its id, and so its group's, names no one else.
  void kill() override {
    std::lock_guard lock(mu_);
    if (reaped_) return;
    if (ownGroup_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_;
  bool ownGroup_;
  bool tracked_;
  std::mutex mu_;
  bool reaped_ = false;
};

bool piped(OutMode m) { return m == OutMode::Capture || m == OutMode::Writer; }

}  // namespace

Result<Process> start(const Command& cmd, OutputFunc onOut, OutputFunc onErr) {
  FileActions actions;
  posix_spawn_file_actions_t* fa = &actions.fa;
  Pipe inPipe, outPipe, errPipe;
  if (cmd.in == InMode::Data) {
    if (auto s = makePipe(inPipe); !s) return fail(s.error());
    posix_spawn_file_actions_adddup2(fa, inPipe.r, 0);
  } else if (cmd.in == InMode::Null) {
    posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
  }
  if (piped(cmd.out)) {
    if (auto s = makePipe(outPipe); !s) return fail(s.error());
    posix_spawn_file_actions_adddup2(fa, outPipe.w, 1);
  } else if (cmd.out == OutMode::Null) {
    posix_spawn_file_actions_addopen(fa, 1, "/dev/null", O_WRONLY, 0);
  }
  if (cmd.err == OutMode::AsStdout) {
    posix_spawn_file_actions_adddup2(fa, 1, 2);
  } else if (piped(cmd.err)) {
    if (auto s = makePipe(errPipe); !s) return fail(s.error());
    posix_spawn_file_actions_adddup2(fa, errPipe.w, 2);
  } else if (cmd.err == OutMode::Null) {
    posix_spawn_file_actions_addopen(fa, 2, "/dev/null", O_WRONLY, 0);
  }

  const bool ownGroup = !sharesOurTerminal(cmd);
  auto pid = spawn(cmd, fa, ownGroup);
  if (!pid) return fail(pid.error());
  // Our copies of the child's ends must go, or the readers never see the end.
  if (inPipe.r >= 0) ::close(std::exchange(inPipe.r, -1));
  if (outPipe.w >= 0) ::close(std::exchange(outPipe.w, -1));
  if (errPipe.w >= 0) ::close(std::exchange(errPipe.w, -1));

  auto impl = std::make_unique<PosixProcess>(*pid, ownGroup, ownGroup && !cmd.outlivesUs);
  if (inPipe.w >= 0) {
    impl->threads.emplace_back(writeAll, std::exchange(inPipe.w, -1), cmd.inData);
  }
  if (outPipe.r >= 0) {
    impl->threads.emplace_back(readAll, std::exchange(outPipe.r, -1), std::move(onOut));
  }
  if (errPipe.r >= 0) {
    impl->threads.emplace_back(readAll, std::exchange(errPipe.r, -1), std::move(onErr));
  }
  return Process(std::move(impl));
}

void endChildrenOnInterrupt() {
  struct sigaction sa {};
  sa.sa_handler = forwardAndEnd;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

Status startDetached(const Command& cmd) {
  // Started like any child, then reaped by a thread of its own so it never
  // lingers as our zombie; a new session keeps it out of our terminal's
  // signals.
  FileActions actions;
  posix_spawn_file_actions_t* fa = &actions.fa;
  if (cmd.in == InMode::Null) posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
  if (cmd.out == OutMode::Null) posix_spawn_file_actions_addopen(fa, 1, "/dev/null", O_WRONLY, 0);
  if (cmd.err == OutMode::Null) posix_spawn_file_actions_addopen(fa, 2, "/dev/null", O_WRONLY, 0);
  auto pid = spawn(cmd, fa);
  if (!pid) return fail(pid.error());
  std::thread([pid = *pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok();
}

}  // namespace qorin::platform
