#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/process.h"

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

Result<ExitStatus> run(const Command& cmd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  struct Cleanup {
    posix_spawn_file_actions_t* fa;
    posix_spawnattr_t* attr;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(fa);
      posix_spawnattr_destroy(attr);
    }
  } cleanup{&fa, &attr};

  Pipe inPipe, outPipe, errPipe;
  if (cmd.in == InMode::Data) {
    if (auto s = makePipe(inPipe); !s) return fail(s.error());
    posix_spawn_file_actions_adddup2(&fa, inPipe.r, 0);
  } else if (cmd.in == InMode::Null) {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  const bool outPiped = cmd.out == OutMode::Capture || cmd.out == OutMode::Writer;
  const bool errPiped = cmd.err == OutMode::Capture || cmd.err == OutMode::Writer;
  if (outPiped) {
    if (auto s = makePipe(outPipe); !s) return fail(s.error());
    posix_spawn_file_actions_adddup2(&fa, outPipe.w, 1);
  } else if (cmd.out == OutMode::Null) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  if (cmd.err == OutMode::AsStdout) {
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  } else if (errPiped) {
    if (auto s = makePipe(errPipe); !s) return fail(s.error());
    posix_spawn_file_actions_adddup2(&fa, errPipe.w, 2);
  } else if (cmd.err == OutMode::Null) {
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, cmd.dir.c_str());
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  if (cmd.newConsole) flags |= POSIX_SPAWN_SETSID;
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
  int rc = ::posix_spawn(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), envp.data());
  if (rc != 0) {
    return fail("启动 " + cmd.program + " 失败：" + std::strerror(rc),
                rc == ENOENT ? ErrorKind::NotFound : ErrorKind::Other);
  }
  // Our copies of the child's ends must go, or the readers never see the end.
  if (inPipe.r >= 0) {
    ::close(inPipe.r);
    inPipe.r = -1;
  }
  if (outPipe.w >= 0) {
    ::close(outPipe.w);
    outPipe.w = -1;
  }
  if (errPipe.w >= 0) {
    ::close(errPipe.w);
    errPipe.w = -1;
  }

  ExitStatus result;
  std::mutex writerMu;
  auto pump = [&](int fd, OutMode mode, std::string& sink) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (mode == OutMode::Writer && cmd.writer) {
        std::lock_guard lock(writerMu);
        (void)cmd.writer->write(std::string_view(buf, static_cast<size_t>(n)));
      } else {
        sink.append(buf, static_cast<size_t>(n));
      }
    }
  };
  std::thread errThread;
  if (errPipe.r >= 0) errThread = std::thread(pump, errPipe.r, cmd.err, std::ref(result.errOutput));
  std::thread inThread;
  if (inPipe.w >= 0) {
    int fd = inPipe.w;
    inPipe.w = -1;
    inThread = std::thread([fd, &cmd] {
      // A child that exits without reading must not kill us with SIGPIPE.
      signal(SIGPIPE, SIG_IGN);
      std::string_view d = cmd.inData;
      while (!d.empty()) {
        ssize_t n = ::write(fd, d.data(), d.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        d.remove_prefix(static_cast<size_t>(n));
      }
      ::close(fd);
    });
  }
  if (outPipe.r >= 0) pump(outPipe.r, cmd.out, result.output);
  if (errThread.joinable()) errThread.join();
  if (inThread.joinable()) inThread.join();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    result.code = static_cast<uint32_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    result.code = 128 + static_cast<uint32_t>(WTERMSIG(status));
  }
  return result;
}

Status startDetached(const Command& cmd) {
  // Double fork so the child is never our zombie and outlives us.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (cmd.in == InMode::Null) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (cmd.out == OutMode::Null) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (cmd.err == OutMode::Null) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, cmd.dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (cmd.newConsole) flags |= POSIX_SPAWN_SETSID;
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
  int rc = ::posix_spawn(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return fail("启动 " + cmd.program + " 失败：" + std::strerror(rc),
                rc == ENOENT ? ErrorKind::NotFound : ErrorKind::Other);
  }
  // Reap it in the background so it never lingers as a zombie of ours.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok();
}

}  // namespace qorin::platform
