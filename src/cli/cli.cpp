#include "cli/cli.h"

#include <charconv>
#include <optional>
#include <span>

#include "backend/appversion.h"
#include "base/strings.h"
#include "platform/env.h"
#include "platform/interrupt.h"
#include "qorin_settings.h"
#include "catalog/markers.h"

namespace qorin::cli {

const char kUsage[] =
    "Quillmoor v2\n"
    "  qorin setup\n"
    "  qorin preset base|web|app|pc|weapp\n"
    "  qorin register glm|kimi|deepseek\n"
    "  qorin token glm|kimi|deepseek|other [--base-url URL]\n"
    "  qorin projects\n"
    "  qorin projects add DIR\n"
    "  qorin doctor\n"
    "  qorin sources\n"
    "  qorin sources set npm|pip URL\n"
    "  qorin download URL [--out FILE] [--sha256 HEX]\n"
    "  qorin install node|python|claude|codex|vscode\n"
    "  qorin docs [目录]\n"
    "  qorin launch claude|codex --project DIR\n"
    "\n"
    "setup 一键安装 Node.js 与 Claude Code；register 打开注册页；token 从标准输入读取。\n"
    "docs 用 VS Code 打开目录里的 Markdown 需求文档（未安装则自动安装）。\n"
    "Ctrl+C 可取消下载。";

void announceVersion() {
  const std::string_view text = trimSpace(settings::kVersionCode);
  int64_t code = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (ec == std::errc() && ptr == text.data() + text.size() && !text.empty()) {
    backend::SetAppVersion(settings::kVersion, code);
  }
}

namespace {

using Args = std::vector<std::string>;

// Looks for "--yes" from index `from` on and, if present, confirms installs
// for this process and its children.
void assumeYes(const Args& args, size_t from) {
  for (size_t i = from; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      (void)platform::setEnv("QORIN_ASSUME_YES", "1");
      return;
    }
  }
}

// Option pairs from index 2 on, for token and launch: the one option takes a
// value; anything else stops with "未知参数".
Result<std::optional<std::string>> singleOption(const Args& args, std::string_view option) {
  std::optional<std::string> value;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (args[i] == option && i + 1 < args.size()) {
      value = args[i + 1];
    } else {
      return fail("未知参数 " + args[i]);
    }
  }
  return value;
}

// Everything after the command word.
Args rest(const Args& args) { return Args(args.begin() + 1, args.end()); }
// Argument 2, or `otherwise` when there is none.
std::string second(const Args& args, std::string_view otherwise) {
  return args.size() >= 2 ? args[1] : std::string(otherwise);
}

Status help(const Args&, core::App&, Streams io) {
  // Help always succeeds, as the bare command does: a closed output is no
  // reason to report failure for asking how to use the program.
  (void)io.out.write(std::string(kUsage) + "\n");
  return ok();
}

Status token(const Args& args, core::App& app, Streams io) {
  auto base = singleOption(args, "--base-url");
  if (!base) return fail(base.error());
  return app.Token(args[1], base->value_or(""), io.in, io.out);
}

Status launch(const Args& args, core::App& app, Streams io) {
  std::string project = ".";
  bool continueLast = false;
  for (size_t i = 2; i < args.size();) {
    if (args[i] == "--continue") {
      continueLast = true;
      ++i;
    } else if (args[i] == "--project" && i + 1 < args.size()) {
      project = args[i + 1];
      i += 2;
    } else {
      return fail("未知参数 " + args[i]);
    }
  }
  return app.Launch(args[1], project, continueLast, io.out);
}

Status download(const Args& args, core::App& app, Streams io) {
  std::string outFile, sha;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return fail("参数缺少值");
    if (args[i] == "--out") {
      outFile = args[i + 1];
    } else if (args[i] == "--sha256") {
      sha = args[i + 1];
    } else {
      return fail("未知参数 " + args[i]);
    }
  }
  Context ctx;
  platform::InterruptScope interrupts(ctx);
  return app.Download(ctx, args[1], outFile, sha, io.out);
}

// Rows are kept one to a line so that a new command reads as one row.
// clang-format off
constexpr Command kCommands[] = {
  {"-h",       {ArgRule::Any},                                         help},
  {"help",     {ArgRule::Any},                                         help},
  {"--help",   {ArgRule::Any},                                         help},
  {"setup",    {ArgRule::Any, "", 1},
   [](const Args&, core::App& app, Streams io) { return app.Setup(io.in, io.out); }},
  {"preset",   {ArgRule::Target, "用法：qorin preset base|web|app|pc|weapp", 2},
   [](const Args& a, core::App& app, Streams io) { return app.Preset(a[1], io.in, io.out); }},
  {"install",  {ArgRule::Target, "用法：qorin install node|python|claude|codex", 2},
   [](const Args& a, core::App& app, Streams io) { return app.Install(a[1], io.in, io.out); }},
  {"register", {ArgRule::Target, "用法：qorin register glm|kimi|deepseek"},
   [](const Args& a, core::App& app, Streams io) { return app.Register(a[1], io.out); }},
  {"token",    {ArgRule::Target, "用法：qorin token glm|kimi|deepseek|other [--base-url URL]（Token 从标准输入读取）"},
   token},
  {"check",    {ArgRule::AtMostTarget, "用法：qorin check [claude|codex]"},
   [](const Args& a, core::App& app, Streams io) { return app.Check(second(a, "claude"), io.out); }},
  {"projects", {ArgRule::Any},
   [](const Args& a, core::App& app, Streams io) { return app.Projects(rest(a), io.out); }},
  {"launch",   {ArgRule::Target, "用法：qorin launch claude|codex --project DIR"},
   launch},
  {"doctor",   {ArgRule::Any},
   [](const Args&, core::App& app, Streams io) { return app.Doctor(io.out); }},
  {"report",   {ArgRule::Any},
   [](const Args&, core::App& app, Streams io) { return app.Report(io.out); }},
  {"sources",  {ArgRule::Any},
   [](const Args& a, core::App& app, Streams io) { return app.Sources(rest(a), io.out); }},
  {"download", {ArgRule::Target, "用法：qorin download URL [--out FILE] [--sha256 HEX]"},
   download},
  {"docs",     {ArgRule::Any},
   [](const Args& a, core::App& app, Streams io) { return app.Docs(second(a, "."), io.out); }},
};
// clang-format on

// The argument rule, checked before the command's handler runs.
Status checkArguments(const Command& command, const Args& args) {
  const Arguments& rule = command.arguments;
  if ((rule.rule == ArgRule::Target && args.size() < 2) ||
      (rule.rule == ArgRule::AtMostTarget && args.size() > 2)) {
    return fail(std::string(rule.usage));
  }
  if (rule.yesFrom > 0) assumeYes(args, rule.yesFrom);
  return ok();
}

Status dispatch(const Args& args, core::App& app, Streams io) {
  const std::string& word = args[0];
  for (const Command& command : kCommands) {
    if (command.word != word) continue;
    if (auto st = checkArguments(command, args); !st) return st;
    return command.handler(args, app, io);
  }
  return fail("未知命令 " + std::string(trimSpace(word)));
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

int run(const std::vector<std::string>& args, core::App& app, Streams io) {
  // No command word asks for the usage text, as "help" does.
  auto status = args.empty() ? help(args, app, io) : dispatch(args, app, io);
  if (!status && status.error().is(core::errAlreadyReported())) return 1;
  if (!status) {
    (void)io.err.write(std::string(catalog::markers::kError) + " " + status.error().message() +
                       "\n");
    return 1;
  }
  return 0;
}

}  // namespace qorin::cli
