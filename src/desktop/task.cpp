#include "desktop/task.h"

#include <memory>

#include "base/strings.h"
#include "catalog/handoff.h"
#include "desktop/lines.h"
#include "desktop/userline.h"
#include "logging/logging.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::desktop {

Result<std::string> findCLIBeside(const Result<std::string>& exePath) {
  if (!exePath) return fail("无法定位程序：" + exePath.error().message());
  std::string cli = platform::joinPath(platform::dirName(*exePath), "qorin.exe");
  if (!platform::stat(cli)) return fail("未找到同目录的 qorin.exe，请将 CLI 与 GUI 放在同一目录。");
  return cli;
}

Result<std::string> findCLI() { return findCLIBeside(platform::executablePath()); }

platform::Command hiddenCommand(const std::string& program, const std::vector<std::string>& args) {
  platform::Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.noWindow = true;
  // Closing the program leaves its tasks running; only 取消 stops them.
  cmd.outlivesUs = true;
  cmd.in = platform::InMode::Null;
  return cmd;
}

RunningTasks::Ticket RunningTasks::begin() {
  std::lock_guard lock(mu_);
  Ticket t{next_++, Context()};
  running_.emplace(t.id, t.cancel);
  return t;
}

void RunningTasks::end(uint64_t id) {
  std::lock_guard lock(mu_);
  running_.erase(id);
}

size_t RunningTasks::count() const {
  std::lock_guard lock(mu_);
  return running_.size();
}

void RunningTasks::cancelAll() {
  std::vector<Context> all;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, ctx] : running_) all.push_back(ctx);
  }
  // Outside the lock: a cancel ends a child, which takes its own time.
  for (const auto& ctx : all) ctx.cancel();
}

bool runTask(const TaskRequest& req) {
  // Without a log the task still runs; the log is only for later reading.
  std::unique_ptr<logging::File> log;
  if (auto f = logging::Open()) log = std::move(*f);
  auto logLine = [&](std::string_view text) {
    if (log) (void)log->writeLine(text);
  };
  auto failTask = [&](const std::string& message) {
    logLine(std::string(kFailedPrefix) + message);
    req.publish(std::string(kFailedPrefix) + message + "\r\n");
    return false;
  };

  logLine("启动 qorin " + join(req.args, " "));
  auto cli = req.locate();
  if (!cli) return failTask(cli.error().message());

  platform::Command cmd = hiddenCommand(*cli, req.args);
  if (!req.args.empty() && req.args[0] == "launch") {
    // Every launch the desktop program runs opens a folder the user picked
    // in it; the arguments stay what a user could type in a console.
    cmd.env = platform::withEntries(platform::environment(),
                                    {std::string(catalog::handoff::kChosenFolderVariable) + "=1"});
  }
  if (!req.input.empty()) {
    // The token travels only through the pipe, never on the command line.
    cmd.in = platform::InMode::Data;
    cmd.inData = req.input + "\n";
  }
  // One splitter per stream, each fed only by that stream's reading thread.
  auto userLines = [&](std::string_view line) {
    logLine(line);
    if (isUserLine(line)) req.publish(std::string(line) + "\r\n");
  };
  LineSplitter outLines(userLines), errLines(userLines);
  cmd.out = cmd.err = platform::OutMode::Capture;
  auto child = platform::start(
      cmd, [&](std::string_view data) { outLines.feed(data); },
      [&](std::string_view data) { errLines.feed(data); });
  if (!child) return failTask(child.error().message());

  auto stop = req.cancel.onCancel([&] { child->kill(); });
  auto code = child->wait();
  // Both streams have ended: a last line without a line break comes now.
  outLines.finish();
  errLines.finish();
  if (req.cancel.cancelled()) {
    logLine("用户取消了任务，已结束 qorin " + join(req.args, " ") + " 及其启动的全部程序");
    req.publish(std::string(kCancelledText) + "\r\n");
    return false;
  }
  if (!code) {
    logLine("子进程退出：" + code.error().message());
    req.publish(std::string(kFailedPrefix) + code.error().message() + "\r\n");
    return false;
  }
  if (*code == 0) {
    logLine(kDoneText);
    req.publish(std::string(kDoneText) + "\r\n");
    return true;
  }
  logLine("子进程退出：exit status " + std::to_string(*code));
  req.publish(std::string(kUnfinishedText) + "\r\n");
  return false;
}

}  // namespace qorin::desktop
