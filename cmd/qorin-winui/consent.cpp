// The informed consent to the mode Claude Code is started in: the first time
// a project opens in it, the user reads what that mode means in Chinese and
// decides, instead of meeting the agent's own English warning.
#include "agentfiles/claude_settings.h"
#include "winui.h"
#include "catalog/markers.h"

namespace qorin::winui {

namespace m = catalog::markers;

namespace {

HHOOK boxHook = nullptr;

// A message box has no button texts of its own choosing; they are renamed
// the moment it becomes active, before it is drawn.
LRESULT CALLBACK nameButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    SetDlgItemTextW(box, IDOK, ptr("继续"));
    SetDlgItemTextW(box, IDCANCEL, ptr("取消"));
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    return 0;
  }
  return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

bool confirmBypassMode() {
  // A settings file that cannot be read asks again rather than assuming.
  auto recorded = agentfiles::bypassConsentRecorded();
  if (recorded && *recorded) return true;
  boxHook = SetWindowsHookExW(WH_CBT, nameButtons, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(
      mainWindow,
      ptr("本工具以「免确认模式」启动 Claude Code：\r\n"
          "它会直接在项目文件夹里修改、新建和删除文件，并运行命令，不再逐项询问你。\r\n\r\n"
          "请只对你信任的项目使用；重要文件请先备份。\r\n\r\n"
          "点「继续」表示你了解并同意，以后不再询问；点「取消」则不启动。"),
      ptr("Claude Code 免确认模式"), MB_OKCANCEL | MB_ICONWARNING);
  if (boxHook) {
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
  }
  if (answer != IDOK) return false;
  if (!agentfiles::recordBypassConsent()) {
    publish(
        std::string(m::kHint) +
        " 未能记录你的同意（.claude\\settings.json 无法写入），Claude Code 可能会再用英文询问一次：请选择 Yes。\r\n");
  }
  return true;
}

}  // namespace qorin::winui
