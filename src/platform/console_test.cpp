#include "platform/console.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#endif

namespace qorin::platform {
namespace {

#ifndef _WIN32

bool echoOn(int fd) {
  struct termios t {};
  return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

// A child process whose standard input and controlling terminal is a fresh
// pty hides its input and reads a line, the way the token prompt does; the
// test ends it one way or another and then looks at the terminal it leaves.
TEST(HiddenConsoleInput, EchoComesBackOnEveryWayOut) {
  struct Case {
    std::string way;
    std::string typed;     // written to the terminal once input is hidden
    int signal;            // sent with kill() instead, 0: none
    bool ignoreInterrupt;  // the process ignores SIGINT from the start
    int endsBy;            // the signal that ends the child, 0: a normal exit
  } cases[] = {
      {"Ctrl+C", "\x03", 0, false, SIGINT},
      {"Ctrl+\\", "\x1c", 0, false, SIGQUIT},
      {"kill", "", SIGTERM, false, SIGTERM},
      {"terminal closed", "", SIGHUP, false, SIGHUP},
      {"line entered", "sk-secret\n", 0, false, 0},
      {"Ctrl+C while ignored, then a line",
       "\x03"
       "sk-secret\n",
       0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(echoOn(slave));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Only plain system calls here: the child of a threaded test process.
      ::alarm(60);  // a stuck child fails the test instead of hanging it
      struct rlimit noCore {
        0, 0
      };
      ::setrlimit(RLIMIT_CORE, &noCore);
      if (c.ignoreInterrupt) ::signal(SIGINT, SIG_IGN);
      ::close(master);
      ::close(ready[0]);
      if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 || ::dup2(slave, 0) < 0) ::_exit(20);
      {
        HiddenConsoleInput hidden;
        const char b = 1;
        if (::write(ready[1], &b, 1) != 1) ::_exit(21);
        char line[64];
        if (::read(0, line, sizeof line) <= 0) ::_exit(22);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char b = 0;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    ::close(ready[0]);
    EXPECT_FALSE(echoOn(slave)) << "input was not hidden";
    if (!c.typed.empty()) {
      ASSERT_EQ(::write(master, c.typed.data(), c.typed.size()),
                static_cast<ssize_t>(c.typed.size()));
    }
    if (c.signal != 0) ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.endsBy != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.endsBy);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_TRUE(echoOn(slave));
    ::close(slave);
    ::close(master);
  }
}

#endif

}  // namespace
}  // namespace qorin::platform
