#include <thread>

#include "desktop/task.h"
#include "winui.h"

namespace qorin::winui {

void runTaskInput(const std::string& input, const std::vector<std::string>& args) {
  startProgress();
  // No busy state: every call starts its own worker, which never touches a
  // window and reports only through publish.
  std::thread([input, args] {
    desktop::TaskRequest req;
    req.input = input;
    req.args = args;
    req.publish = publish;
    desktop::runTask(req);
  }).detach();
}

void runTask(const std::vector<std::string>& args) { runTaskInput("", args); }

}  // namespace qorin::winui
