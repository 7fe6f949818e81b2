#include "desktop/task.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"
#include "logging/logging.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::desktop {
namespace {

using testing::EnvGuard;
using testing::FakeTools;
using testing::TempDir;

// A fake "qorin" child and a home folder of its own for the log.
class TaskTest : public ::testing::Test {
 protected:
  TaskTest() : env_({{"HOME", home_.path()}, {"USERPROFILE", home_.path()}}) {
    cli_ = tools_.install("qorin");
  }

  std::vector<std::string> run(const std::string& input, const std::vector<std::string>& args) {
    std::mutex mu;
    std::vector<std::string> pane;
    TaskRequest req;
    req.input = input;
    req.args = args;
    req.publish = [&](std::string t) {
      std::lock_guard lock(mu);
      pane.push_back(std::move(t));
    };
    req.locate = [this]() -> Result<std::string> { return cli_; };
    runTask(req);
    return pane;
  }

  // Every log file of the folder (a run across midnight writes two).
  std::string log() {
    std::string all;
    auto dir = logging::Dir();
    EXPECT_TRUE(dir.has_value());
    auto entries = platform::readDir(*dir);
    if (!entries) return all;
    for (const auto& e : *entries) all += *platform::readFile(platform::joinPath(*dir, e.name));
    return all;
  }

  TempDir home_;
  EnvGuard env_;
  FakeTools tools_;
  std::string cli_;
};

std::vector<std::string> logTexts(const std::string& log) {
  std::vector<std::string> texts;
  auto stamped = [](const std::string& l) {
    auto digit = [&](size_t i) { return l[i] >= '0' && l[i] <= '9'; };
    return l.size() >= 9 && digit(0) && digit(1) && l[2] == ':' && digit(3) && digit(4) &&
           l[5] == ':' && digit(6) && digit(7) && l[8] == ' ';
  };
  for (auto& line : split(log, "\r\n")) {
    if (line.empty()) continue;
    EXPECT_TRUE(stamped(line)) << line;
    texts.push_back(line.substr(9));
  }
  return texts;
}

TEST_F(TaskTest, SuccessShowsUserLinesThenDoneAndLogsEverything) {
  tools_.script(
      "qorin",
      {{{"stdout", "[进度] 安装 node (25%)\nnpm notice plain\r\n[正常] 中文\r\n最后一行未安装"},
        {"stderr", "warning: not for the pane\n"},
        {"exit", 0}}});
  auto pane = run("", {"preset", "base", "--yes"});
  ASSERT_EQ(pane.size(), 4u);
  EXPECT_EQ(pane[0], "[进度] 安装 node (25%)\r\n");
  EXPECT_EQ(pane[1], "[正常] 中文\r\n");
  EXPECT_EQ(pane[2], "最后一行未安装\r\n");
  EXPECT_EQ(pane[3], "—— 完成 ——\r\n");

  auto texts = logTexts(log());
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts.front(), "启动 qorin preset base --yes");
  EXPECT_EQ(texts.back(), "—— 完成 ——");
  for (const char* line : {"npm notice plain", "warning: not for the pane", "最后一行未安装"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
  }
  auto calls = tools_.calls("qorin");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], nlohmann::json({"preset", "base", "--yes"}));
  EXPECT_EQ(calls[0]["stdin"], "");
}

TEST_F(TaskTest, NonZeroExitKeepsTheDetailsInTheLog) {
  tools_.script("qorin", {{{"stderr", "错误：winget 失败\n"}, {"exit", 3}}});
  auto pane = run("", {"doctor"});
  EXPECT_EQ(pane, (std::vector<std::string>{"错误：winget 失败\r\n",
                                            "—— 未完成 ——（详细原因已写入日志文件）\r\n"}));
  auto texts = logTexts(log());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "子进程退出：exit status 3");
}

TEST_F(TaskTest, InputReachesTheChildButNeverTheLogOrCommandLine) {
  tools_.script("qorin", {{{"read_stdin", true}, {"stdout", "[提示] 已读取\n"}}});
  const std::string secret = "sk-abc 秘密";
  auto pane = run(secret, {"token", "glm"});
  EXPECT_EQ(pane.back(), "—— 完成 ——\r\n");
  auto calls = tools_.calls("qorin");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["stdin"], secret + "\n");
  EXPECT_EQ(calls[0]["args"], nlohmann::json({"token", "glm"}));
  const std::string l = log();
  EXPECT_EQ(l.find("sk-abc"), std::string::npos);
  EXPECT_NE(l.find("启动 qorin token glm\r\n"), std::string::npos);
}

// Stopping a task stops the installer and what it started, says so in the
// pane and the log, and leaves the runner ready for the next task.
TEST_F(TaskTest, CancelEndsTheWholeTreeAndTheNextTaskRunsNormally) {
  tools_.install("installer");
  tools_.script("qorin",
                {{{"spawn", "installer"}, {"sleep_ms", 600000}}, {{"stdout", "[正常] 第二次\n"}}});
  tools_.script("installer", {{{"sleep_ms", 600000}}});
  RunningTasks running;
  auto ticket = running.begin();
  std::mutex mu;
  std::vector<std::string> pane;
  TaskRequest req;
  req.args = {"install", "node", "--yes"};
  req.publish = [&](std::string t) {
    std::lock_guard lock(mu);
    pane.push_back(std::move(t));
  };
  req.locate = [this]() -> Result<std::string> { return cli_; };
  req.cancel = ticket.cancel;
  std::thread worker([&] {
    runTask(req);
    running.end(ticket.id);
  });
  auto cli = tools_.pids("qorin");
  auto installer = tools_.pids("installer");
  ASSERT_TRUE(cli && installer);
  EXPECT_EQ(running.count(), 1u);
  running.cancelAll();
  worker.join();
  EXPECT_EQ(running.count(), 0u);
  EXPECT_TRUE(testing::eventually([&] {
    return !testing::processRunning(cli->first) && !testing::processRunning(installer->first);
  }));
  EXPECT_EQ(pane, std::vector<std::string>{"—— 已取消 ——\r\n"});
  auto texts = logTexts(log());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "用户取消了任务，已结束 qorin install node --yes 及其启动的全部程序");

  EXPECT_EQ(run("", {"doctor"}), (std::vector<std::string>{"[正常] 第二次\r\n", "—— 完成 ——\r\n"}));
}

TEST_F(TaskTest, MissingProgramFailsWithOneText) {
  std::vector<std::string> pane;
  TaskRequest req;
  req.args = {"doctor"};
  req.publish = [&](std::string t) { pane.push_back(std::move(t)); };
  req.locate = [] { return findCLIBeside(std::string("C:\\nowhere\\qorin-winui.exe")); };
  runTask(req);
  const std::string err = "未找到同目录的 qorin.exe，请将 CLI 与 GUI 放在同一目录。";
  EXPECT_EQ(pane, std::vector<std::string>{"任务失败：" + err + "\r\n"});
  EXPECT_EQ(logTexts(log()), (std::vector<std::string>{"启动 qorin doctor", "任务失败：" + err}));
}

TEST_F(TaskTest, ManyLinesAreAllReadAndLogged) {
  // More than any pipe buffer holds, so a reader that stopped early would
  // leave the child blocked.
  constexpr int kLines = 20000;
  tools_.script("qorin", {{{"lines", kLines}, {"stderr", "[异常] e\n"}}});
  auto pane = run("", {"x"});
  EXPECT_EQ(pane, (std::vector<std::string>{"[异常] e\r\n", "—— 完成 ——\r\n"}));
  auto texts = logTexts(log());
  EXPECT_EQ(texts.size(), static_cast<size_t>(kLines) + 3);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "line 20000"), texts.end());
}

TEST_F(TaskTest, TwoTasksAtOnceBothEnd) {
  tools_.script("qorin", {{{"stdout", "[提示] 任务\n"}, {"sleep_ms", 200}}});
  std::mutex mu;
  std::vector<std::string> pane;
  auto start = [&](const std::string& arg) {
    return std::thread([&, arg] {
      TaskRequest req;
      req.args = {arg};
      req.publish = [&](std::string t) {
        std::lock_guard lock(mu);
        pane.push_back(std::move(t));
      };
      req.locate = [this]() -> Result<std::string> { return cli_; };
      runTask(req);
    });
  };
  std::thread a = start("a"), b = start("b");
  a.join();
  b.join();
  EXPECT_EQ(std::count(pane.begin(), pane.end(), "—— 完成 ——\r\n"), 2);
  EXPECT_EQ(std::count(pane.begin(), pane.end(), "[提示] 任务\r\n"), 2);
}

TEST(FindCLI, BesideTheProgramOrAClearError) {
  TempDir dir;
  const std::string exe = platform::joinPath(dir.path(), "qorin-winui.exe");
  auto missing = findCLIBeside(exe);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "未找到同目录的 qorin.exe，请将 CLI 与 GUI 放在同一目录。");

  testing::writeText(dir.file("qorin.exe"), "");
  auto found = findCLIBeside(exe);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, platform::joinPath(dir.path(), "qorin.exe"));

  auto noExe = findCLIBeside(Result<std::string>(fail("拒绝访问")));
  ASSERT_FALSE(noExe);
  EXPECT_EQ(noExe.error().message(), "无法定位程序：拒绝访问");
}

// Only a launch is told that its folder was picked in the desktop program,
// and only through its environment: the arguments are the ones typed.
TEST_F(TaskTest, OnlyLaunchTasksSayTheFolderWasChosenHere) {
  constexpr char kVariable[] = "QORIN_DESKTOP_CHOSEN_FOLDER";
  EnvGuard clean{{kVariable, std::nullopt}};
  tools_.script("qorin",
                nlohmann::json::array({{{"record_env", nlohmann::json::array({kVariable})}}}));
  const std::vector<std::vector<std::string>> tasks = {
      {"launch", "claude", "--project", home_.path()}, {"doctor"}, {"projects"}};
  for (const auto& args : tasks) run("", args);
  auto calls = tools_.calls("qorin");
  ASSERT_EQ(calls.size(), tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(tasks[i][0]);
    EXPECT_EQ(calls[i]["args"], nlohmann::json(tasks[i]));
    if (i == 0) {
      EXPECT_EQ(calls[i]["env"][kVariable], "1");
    } else {
      EXPECT_TRUE(calls[i]["env"][kVariable].is_null()) << calls[i]["env"].dump();
    }
  }
}

TEST(HiddenCommand, NoWindowAndNullInput) {
  auto cmd = hiddenCommand("C:\\q\\qorin.exe", {"launch", "claude", "--project", "D:\\my dir\\"});
  EXPECT_TRUE(cmd.noWindow);
  EXPECT_EQ(cmd.in, platform::InMode::Null);
  EXPECT_EQ(platform::windowsCommandLine(cmd.program, cmd.args),
            "C:\\q\\qorin.exe launch claude --project \"D:\\my dir\\\\\"");
}

}  // namespace
}  // namespace qorin::desktop
