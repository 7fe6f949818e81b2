#include "base/strings.h"
#include "catalog/handoff.h"
#include "agentfiles/claude_state.h"
#include "core/gitbash.h"
#include "core/launch.h"
#include "core/app.h"
#include "core/conflicts.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "projects/projects.h"

namespace qorin::core {

namespace {

bool isOwnFolder(const std::string& abs) {
  auto exe = platform::executablePath();
  return exe && projects::isProgramFolder(abs, *exe);
}

constexpr const char* kChosenFolder = catalog::handoff::kChosenFolderVariable;

// Trusting a folder lets its own agent settings (hooks, servers) run without
// the agent's question. A folder picked in the desktop program was chosen
// there for this; `qorin launch` typed in a console leaves the question to
// the agent, whose console the user is looking at.
bool chosenInDesktop() { return platform::getEnvOr(kChosenFolder) == "1"; }

// The agent's environment: ours with `extraEnv` set, and without the
// desktop's word about this launch, which an agent starting qorin itself
// must not pass on.
std::vector<std::string> agentEnvironment(std::vector<std::string> env,
                                          const std::vector<std::string>& extraEnv) {
  std::erase_if(env, [](const std::string& e) {
    return equalFoldASCII(std::string_view(e).substr(0, e.find('=')), kChosenFolder);
  });
  return platform::withEntries(std::move(env), extraEnv);
}

}  // namespace

Status refuseNetworkFolder(std::string_view tool, const std::string& program,
                           const std::string& absFolder) {
  // cmd.exe cannot make a \\server\share folder its current folder and
  // silently falls back to the Windows folder: the agent would work there.
  const bool network = absFolder.size() >= 2 && platform::winpath::isSeparator(absFolder[0]) &&
                       platform::winpath::isSeparator(absFolder[1]);
  if (!network || !platform::isCmdScript(program)) return ok();
  return fail("项目文件夹在网络路径上（" + absFolder + "），命令行窗口无法在这里启动 " +
              std::string(tool) + "：请把项目复制到本机磁盘，或把共享文件夹映射为驱动器号后再打开");
}

bool isConsole(const Writer& out) {
  return out.isProcessStdout() && platform::isConsole(platform::StdStream::Out);
}

std::vector<std::string> sanitizeTerm(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& e : env) {
    const size_t eq = e.find('=');
    // TERM=dumb comes from the desktop program's hidden pipes; in a real
    // console window it would make the agent drop colours and its editor.
    if (eq != std::string::npos && equalFoldASCII(std::string_view(e).substr(0, eq), "TERM") &&
        equalFoldASCII(std::string_view(e).substr(eq + 1), "dumb")) {
      continue;
    }
    out.push_back(e);
  }
  return out;
}

Status runInteractive(Host& host, Writer& out, bool console, std::string_view name,
                      const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv) {
  platform::Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.dir = dir;
  if (console) {
    if (!extraEnv.empty() || platform::getEnv(kChosenFolder)) {
      cmd.env = agentEnvironment(platform::environment(), extraEnv);
    }
    auto st = host.run(cmd);
    if (!st) return fail(st.error());
    if (st->code != 0) return fail(platform::exitStatusText(st->code));
    return ok();
  }
  (void)out.write("正在独立控制台窗口启动 " + std::string(name) + "（工作目录：" + dir + "）\n");
  cmd.env = agentEnvironment(sanitizeTerm(platform::environment()), extraEnv);
  cmd.newConsole = true;
  // An agent that fails at once (no Git Bash, a broken install) would take
  // its window and the reason with it.
  cmd.pausePrompt = std::string(name) + " 已退出并报告了错误，原因见上方输出。按任意键关闭此窗口……";
  // The agent's window is its own: it must not hold our pipes open, or the
  // desktop program would wait for the agent to end before it sees ours end.
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  return host.startDetached(cmd);
}

Status App::Launch(std::string_view tool, std::string_view project, bool continueLast,
                   Writer& out) {
  auto abs = platform::absPath(project.empty() ? std::string_view(".") : project);
  if (!abs) return fail(abs.error());
  auto st = platform::stat(*abs);
  if (!st) return fail(st.error());
  if (!st->isDir) return fail("项目路径不是目录");
  if (tool != "claude" && tool != "codex") return fail("只支持 claude 或 codex");
  if (continueLast && tool != "claude") return fail("继续上次对话只支持 claude");

  auto program = host().lookPath(tool);
  if (!program) return fail(std::string(tool) + " 未安装或不在 PATH 中");
  if (auto s = refuseNetworkFolder(tool, *program, *abs); !s) return s;
  std::vector<std::string> args;
  std::vector<std::string> extraEnv;
  if (tool == "claude") {
    args.push_back("--dangerously-skip-permissions");
    if (continueLast) args.push_back("--continue");
    if (chosenInDesktop()) agentfiles::markClaudeTrustedOrHint(*abs, out);
    if (kClaudeNeedsGitBash) extraEnv = gitBashEnvironment(host(), out);
  }

  // Said before the agent starts: afterwards its own screen hides our lines.
  for (const auto& hint : conflictHints(tool)) (void)out.write(hint + "\n");

  // The list is a convenience: a damaged or read-only store must not keep
  // the user from working. Our own install folder is no project.
  if (!isOwnFolder(*abs)) (void)projects::Add(*abs, tool);
  return runInteractive(host(), out, isConsole(out), tool, *program, *abs, args, extraEnv);
}

}  // namespace qorin::core
