#include <thread>

#include "desktop/task.h"
#include "winui.h"

namespace qorin::winui {

void runTaskInputThen(const std::string& input, const std::vector<std::string>& args,
                      const std::vector<std::string>& next) {
  startProgress();
  // No busy state: every call starts its own worker, which never touches a
  // window and reports only through publish.
  std::thread([input, args, next] {
    desktop::TaskRequest req;
    req.input = input;
    req.args = args;
    req.publish = publish;
    if (!desktop::runTask(req) || next.empty()) return;
    desktop::TaskRequest then;
    then.args = next;
    then.publish = publish;
    desktop::runTask(then);
  }).detach();
}

void runTaskInput(const std::string& input, const std::vector<std::string>& args) {
  runTaskInputThen(input, args, {});
}

void runTask(const std::vector<std::string>& args) { runTaskInput("", args); }

}  // namespace qorin::winui
