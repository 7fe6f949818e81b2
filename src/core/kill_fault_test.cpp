// The console program killed at random moments while it rewrites
// projects.json or settings.json, and run on a disk that is really full: the
// user's file is always whole and readable. POSIX only (SIGKILL, tmpfs).
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "projects/projects.h"
#include "support/testutil.h"

// Two failures are forced on the real executable. The kill tests share one loop: it times an
// undisturbed run, then starts the same command repeatedly, strikes each child at a random point
// of that span, reaps it and lets the test's check read the result. The disk test lets its
// commands finish, but in a tmpfs home: it snapshots files and folder listings, fills the disk and
// compares them after the commands fail. Both point HOME at a throwaway folder before the first
// child starts, because children inherit this process's environment.
extern char** environ;

namespace qorin::core {
namespace {

using Clock = std::chrono::steady_clock;

// Starts qorin with `args`, standard input from `input` (a file) and output
// discarded.
pid_t start(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{testing::qorinExe()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers lead into the strings of argv, so argv must be complete before this loop: a later
  // insertion could move them.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child opens the file itself, so each run reads its input from the start.
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns its error number instead of setting errno; callers see only a pid that is
  // not positive.
  return rc == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  // A signal to this process can interrupt the wait before the child has ended; only that case is
  // retried.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

struct KillStats {
  int runs = 0;
  int killed = 0;  // ended by the signal rather than by finishing first
};

// Runs the command again and again, killing each run after a random delay
// spread over a normal run's length; `check` inspects the file after each.
KillStats killLoop(const std::vector<std::string>& args, const std::string& input,
                   const std::function<void(int run)>& check) {
  // One undisturbed run gives the time span in which to strike.
  const auto t0 = Clock::now();
  // The measured span covers spawning, running and reaping, so the delays also reach the child's
  // startup.
  const pid_t first = start(args, input);
  EXPECT_GT(first, 0);
  const int firstStatus = waitFor(first);
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  // Run 0 is the complete one: the file exists from here on, and later checks may demand its
  // content.
  check(0);

  std::mt19937 rng(20260101);
  // The range goes a fifth past the measured span: a 10 ms run gives delays of 0 to 12 ms. This
  // also reaches the last steps of a run slower than the first.
  std::uniform_int_distribution<int64_t> delay(0, span.count() * 6 / 5);
  KillStats stats;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // The deadline is tested only between runs, so a slow machine does fewer than 60 but never
  // abandons a started child.
  for (int i = 1; i <= 60 && Clock::now() < deadline; ++i) {
    const pid_t pid = start(args, input);
    // Must stop before kill(): a pid of -1 would send SIGKILL to every process this user may
    // signal.
    if (pid <= 0) {
      ADD_FAILURE() << "spawn failed";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    // A child that already ended stays a zombie until waitFor reaps it, so its pid cannot have
    // passed to another process.
    kill(pid, SIGKILL);
    const int status = waitFor(pid);
    ++stats.runs;
    if (WIFSIGNALED(status)) ++stats.killed;
    check(i);
    // An ASSERT inside `check` returns only from that lambda; this test is what ends the loop.
    if (::testing::Test::HasFailure()) break;
  }
  return stats;
}

class KillFault : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
};

TEST_F(KillFault, KilledProjectsAddNeverLeavesAnUnreadableList) {
  std::vector<std::string> dirs;
  for (int i = 0; i < 25; ++i) {
    // The i-th name ends in i * 7 letters, from none up to 168 for i = 24.
    dirs.push_back(
        home.file("项目-" + std::to_string(i) + std::string(static_cast<size_t>(i * 7), 'x')));
    ASSERT_TRUE(platform::mkdirAll(dirs.back()));
  }
  const std::string input = home.file("empty-input");
  testing::writeText(input, "");
  const std::string file = platform::joinPath({home.path(), ".qorin", "projects.json"});
  // Each run adds the next folder, so the content and length keep changing.
  int next = 0;
  std::vector<std::string> args{"projects", "add", dirs[0]};
  // killLoop holds `args` by reference, so changing args[2] here picks the folder for the next
  // run. Run 0 adds dirs[0], run 1 dirs[1], and after dirs[24] it wraps to dirs[0].
  auto stats = killLoop(args, input, [&](int run) {
    auto list = projects::List();
    ASSERT_TRUE(list.has_value()) << "after run " << run << ": " << list.error().message();
    // Run 0 completed an add, so an empty list would mean lost entries even though it reads
    // without error.
    ASSERT_FALSE(list->empty()) << "after run " << run;
    next = (next + 1) % static_cast<int>(dirs.size());
    args[2] = dirs[static_cast<size_t>(next)];
  });
  EXPECT_GT(stats.runs, 0);
  // The number killed depends on the machine's timing, so it is printed and not asserted.
  std::printf("projects add: %d runs, %d killed before they ended\n", stats.runs, stats.killed);
  // A kill can leave a writer's private temporary file or a whole NAME.tmp;
  // the next successful add still replaces the list.
  ASSERT_TRUE(projects::Add(dirs[0], "codex"));
  EXPECT_TRUE(json::parse(testing::readText(file)).has_value());
}

TEST_F(KillFault, KilledTokenCommandNeverLeavesUnreadableSettings) {
  const std::string settings = platform::joinPath({home.path(), ".claude", "settings.json"});
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(settings)));
  testing::writeText(settings, "{\"env\":{\"OTHER\":\"keep\"},\"model\":\"opus\",\"n\":[1,2.5]}");
  const std::string input = home.file("token-input");
  testing::writeText(input, "sk-KILL-0a1b2c\n");
  auto stats = killLoop({"token", "glm"}, input, [&](int run) {
    auto v = json::parse(testing::readText(settings));
    ASSERT_TRUE(v.has_value() && v->is_object()) << "after run " << run;
    // These values were there before the command ran; checking them catches a file that parses but
    // has lost the user's other settings.
    EXPECT_EQ((*v)["model"], "opus") << "after run " << run;
    EXPECT_EQ((*v)["env"]["OTHER"], "keep") << "after run " << run;
  });
  EXPECT_GT(stats.runs, 0);
  std::printf("token glm: %d runs, %d killed before they ended\n", stats.runs, stats.killed);
}

// A real full disk: a small tmpfs as the home folder, filled to the last page.
class FullDisk : public ::testing::Test {
 protected:
  // Stays off the small tmpfs: it holds the mount point and the project folder. It is declared
  // before `mnt`, whose initializer uses it.
  testing::TempDir outside;
  std::string mnt = outside.file("home");
  // TearDown also runs after a skipped SetUp, so it needs to know whether there is anything to
  // unmount.
  bool mounted = false;

  void SetUp() override {
    ASSERT_TRUE(platform::mkdirAll(mnt));
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree at once, even if something still uses it.
    if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
  }
  void fill() {
    const int fd = ::open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte(1, 'f');
    // The last block may be refused while a smaller gap remains; single bytes use that up until
    // not even one fits.
    while (::write(fd, byte.data(), 1) > 0) {
    }
    ::close(fd);
  }
  struct Run {
    int code;
    std::string err;
  };
  Run qorin(const std::vector<std::string>& args, const std::string& input = "") {
    platform::Command cmd;
    cmd.program = testing::qorinExe();
    cmd.args = args;
    cmd.in = platform::InMode::Data;
    cmd.inData = input;
    cmd.out = platform::OutMode::Capture;
    cmd.err = platform::OutMode::Capture;
    auto st = platform::run(cmd);
    EXPECT_TRUE(st.has_value());
    // A program that could not be run gives -1, which matches neither the 0 nor the 1 the test
    // expects.
    return st ? Run{static_cast<int>(st->code), st->errOutput} : Run{-1, ""};
  }
  std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    if (auto e = platform::readDir(dir)) {
      for (const auto& d : *e) out.push_back(d.name);
    }
    // Directory order is unspecified; sorted lists can be compared directly.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FullDisk, EveryFileWriteReportsTheErrorAndKeepsTheOldFile) {
  testing::EnvGuard env{{"HOME", mnt}, {"XDG_CONFIG_HOME", platform::joinPath(mnt, ".config")}};
  const std::string project = outside.file("项目");
  ASSERT_TRUE(platform::mkdirAll(project));
  ASSERT_EQ(qorin({"projects", "add", project}).code, 0);
  ASSERT_EQ(qorin({"token", "glm"}, "sk-OLD-1\n").code, 0);
  ASSERT_EQ(qorin({"token", "glm"}, "sk-OLD-2\n").code, 0);  // the backup exists now
  ASSERT_EQ(qorin({"sources", "set", "npm", "https://npm.example/old"}).code, 0);
  const std::string projectsFile = platform::joinPath({mnt, ".qorin", "projects.json"});
  const std::string settingsFile = platform::joinPath({mnt, ".claude", "settings.json"});
  const std::string configFile = platform::joinPath({mnt, ".config", "quillmoor", "config.json"});
  const std::string projectsBefore = testing::readText(projectsFile);
  const std::string settingsBefore = testing::readText(settingsFile);
  const std::string configBefore = testing::readText(configFile);
  // The listings are taken before the disk fills, so a temporary file left by a failed write shows
  // up as an extra name.
  const auto qorinDir = names(platform::joinPath(mnt, ".qorin"));
  const auto claudeDir = names(platform::joinPath(mnt, ".claude"));
  const auto configDir = names(platform::dirName(configFile));
  fill();

  const Run runs[] = {
      qorin({"projects", "add", project, "codex"}),
      qorin({"token", "kimi"}, "sk-NEW-3\n"),
      qorin({"sources", "set", "npm", "https://npm.example/" + std::string(3000, 'n')}),
  };
  for (const auto& r : runs) {
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("错误：")) << r.err;
    // The system's own ENOSPC text must appear, so a command failing for another reason does not
    // pass.
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  }
  EXPECT_EQ(testing::readText(projectsFile), projectsBefore);
  EXPECT_EQ(testing::readText(settingsFile), settingsBefore);
  EXPECT_EQ(testing::readText(configFile), configBefore);
  EXPECT_EQ(names(platform::joinPath(mnt, ".qorin")), qorinDir);
  EXPECT_EQ(names(platform::joinPath(mnt, ".claude")), claudeDir);
  EXPECT_EQ(names(platform::dirName(configFile)), configDir);

  // Space again: the same commands go through.
  ASSERT_TRUE(platform::removeFile(mnt + "/filler"));
  // Anything a failed attempt left behind that blocks later writes would show here.
  EXPECT_EQ(qorin({"projects", "add", project, "codex"}).code, 0);
  EXPECT_EQ(qorin({"token", "kimi"}, "sk-NEW-3\n").code, 0);
}

}  // namespace
}  // namespace qorin::core

#endif  // _WIN32
