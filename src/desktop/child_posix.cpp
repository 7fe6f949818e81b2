#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

#include "desktop/child.h"

extern char** environ;

namespace qorin::desktop {

namespace {

std::string errnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class FdReader : public Reader {
 public:
  explicit FdReader(Fd fd) : fd_(std::move(fd)) {}
  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_.get(), buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return fail(errnoText("read pipe", errno));
    }
  }

 private:
  Fd fd_;
};

class PosixChild : public Child {
 public:
  PosixChild(pid_t pid, Fd out, Fd err) : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}
  Reader& out() override { return out_; }
  Reader& err() override { return err_; }
  Result<uint32_t> wait() override {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return fail(errnoText("wait", errno));
    }
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    return fail("signal: " + std::string(strsignal(WTERMSIG(status))));
  }

 private:
  pid_t pid_;
  FdReader out_;
  FdReader err_;
};

// Both ends close on exec; the child gets its copies through dup2 only.
Status makePipe(Fd& r, Fd& w) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errnoText("pipe", errno));
  r = Fd(fds[0]);
  w = Fd(fds[1]);
  return ok();
}

}  // namespace

Result<std::unique_ptr<Child>> startChild(const platform::Command& cmd) {
  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (cmd.in == platform::InMode::Data) {
    if (auto s = makePipe(inRead, inWrite); !s) return fail(s.error());
  } else {
    inRead = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (inRead.get() < 0) return fail(errnoText("open /dev/null", errno));
  }
  if (auto s = makePipe(outRead, outWrite); !s) return fail(s.error());
  if (auto s = makePipe(errRead, errWrite); !s) return fail(s.error());

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inRead.get(), 0);
  posix_spawn_file_actions_adddup2(&fa, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, errWrite.get(), 2);
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, cmd.dir.c_str());
  std::vector<std::string> argStore;
  argStore.push_back(cmd.program);
  argStore.insert(argStore.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cmd.program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return fail(errnoText("启动 " + cmd.program + " 失败", rc));
  inRead.reset();
  outWrite.reset();
  errWrite.reset();

  if (inWrite.get() >= 0) {
    // A child that exits without reading must not kill us with SIGPIPE;
    // blocking it for this thread only leaves the rest of the process alone.
    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    std::string_view d = cmd.inData;
    bool broken = false;
    while (!d.empty()) {
      ssize_t n = ::write(inWrite.get(), d.data(), d.size());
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
    inWrite.reset();
  }
  return std::unique_ptr<Child>(new PosixChild(pid, std::move(outRead), std::move(errRead)));
}

}  // namespace qorin::desktop
