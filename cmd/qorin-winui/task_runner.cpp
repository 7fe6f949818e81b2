#include <thread>

#include "desktop/task.h"
#include "winui.h"

namespace qorin::winui {

namespace {

// Never destroyed: task threads may still end while the process ends.
desktop::RunningTasks& runningTasks() {
  static auto* tasks = new desktop::RunningTasks();
  return *tasks;
}

constexpr char kStopMeans[] =
    "取消会立即结束正在运行的任务，以及它启动的所有安装程序（winget、npm、msiexec 等）。正在安装的组件可能只装了一部分，之后重新运行同一项安装即可补全。";

// At the end the workers get a moment to write the cancellation into the log.
constexpr int kEndWaitSteps = 30;
constexpr DWORD kEndWaitStepMs = 100;

}  // namespace

void runTaskInputThen(const std::string& input, const std::vector<std::string>& args,
                      const std::vector<std::string>& next) {
  startProgress();
  const auto ticket = runningTasks().begin();
  updateCancelButton();
  // No busy state: every call starts its own worker, which never touches a
  // window and reports only through publish and one posted message.
  std::thread([input, args, next, ticket] {
    desktop::TaskRequest req;
    req.input = input;
    req.args = args;
    req.publish = publish;
    req.cancel = ticket.cancel;
    // The follow-up task runs only after a successful first one, and a
    // cancel stops both.
    if (desktop::runTask(req) && !next.empty() && !ticket.cancel.cancelled()) {
      desktop::TaskRequest then;
      then.args = next;
      then.publish = publish;
      then.cancel = ticket.cancel;
      desktop::runTask(then);
    }
    runningTasks().end(ticket.id);
    PostMessageW(mainWindow, msgTaskEnded, 0, 0);
  }).detach();
}

void runTaskInput(const std::string& input, const std::vector<std::string>& args) {
  runTaskInputThen(input, args, {});
}

void runTask(const std::vector<std::string>& args) { runTaskInput("", args); }

bool tasksRunning() { return runningTasks().count() > 0; }

void updateCancelButton() {
  if (HWND button = GetDlgItem(mainWindow, desktop::kMainCancelTask))
    ShowWindow(button, tasksRunning() ? SW_SHOW : SW_HIDE);
}

void cancelTasks() {
  if (!tasksRunning()) return;
  const std::string question = std::string("确定要取消正在运行的任务吗？\n\n") + kStopMeans;
  if (MessageBoxW(mainWindow, ptr(question), ptr("取消任务"),
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
    runningTasks().cancelAll();
  }
}

bool confirmQuit() {
  if (!tasksRunning()) return true;
  const std::string question =
      std::string("有任务正在运行，退出前要取消它吗？\n\n") + kStopMeans +
      "\n\n是：取消任务并退出\n否：退出，任务在后台继续运行到结束\n取消：不退出";
  switch (MessageBoxW(mainWindow, ptr(question), ptr("退出"),
                      MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3)) {
    case IDYES:
      runningTasks().cancelAll();
      for (int i = 0; i < kEndWaitSteps && tasksRunning(); ++i) Sleep(kEndWaitStepMs);
      return true;
    case IDNO:
      return true;
    default:
      return false;
  }
}

}  // namespace qorin::winui
