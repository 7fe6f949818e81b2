// One console-program task of the desktop program, without any window: the
// child runs hidden, every line goes to the day's log, the lines meant for
// the user and the end text go to `publish`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "platform/process.h"

namespace qorin::desktop {

using Publish = std::function<void(std::string)>;

// The full path of "qorin.exe" beside the running program.
Result<std::string> findCLI();
// The same for a given executable path (or the error of finding it).
Result<std::string> findCLIBeside(const Result<std::string>& exePath);

// A command that starts without a console window (CREATE_NO_WINDOW).
platform::Command hiddenCommand(const std::string& program, const std::vector<std::string>& args);

// The tasks running now, so the user can stop them: any thread.
class RunningTasks {
 public:
  struct Ticket {
    uint64_t id = 0;
    Context cancel;
  };
  Ticket begin();
  void end(uint64_t id);
  size_t count() const;
  // Cancels every running task; they end on their own threads.
  void cancelAll();

 private:
  mutable std::mutex mu_;
  uint64_t next_ = 1;
  std::map<uint64_t, Context> running_;
};

struct TaskRequest {
  std::string input;              // for the child's standard input; never logged
  std::vector<std::string> args;  // the sub-command and its arguments
  Publish publish;                // texts for the output pane, each ending in "\r\n"
  std::function<Result<std::string>()> locate = findCLI;
  // Once cancelled, the child and everything it started end, and the task
  // ends with kCancelledText.
  Context cancel;
};

// Runs the task to its end on the calling thread: opens the day's log, starts
// the child, reads both streams on two threads, and publishes exactly one end
// text after every line of the task. True when the child exited with 0.
bool runTask(const TaskRequest& req);

}  // namespace qorin::desktop
