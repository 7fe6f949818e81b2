#include "cli/cli.h"

#include <charconv>
#include <optional>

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

// Looks for "--yes" from index `from` on and, if present, confirms installs
// for this process and its children.
void assumeYes(const std::vector<std::string>& args, size_t from) {
  for (size_t i = from; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      (void)platform::setEnv("QORIN_ASSUME_YES", "1");
      return;
    }
  }
}

// Option pairs from index 2 on, for token and launch: the one option takes a
// value; anything else stops with "未知参数".
Result<std::optional<std::string>> singleOption(const std::vector<std::string>& args,
                                                std::string_view option) {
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

Status dispatch(const std::vector<std::string>& args, core::App& app, Streams io) {
  const std::string& cmd = args[0];
  const bool has2 = args.size() >= 2;
  const std::vector<std::string> rest(args.begin() + 1, args.end());

  if (cmd == "-h" || cmd == "help" || cmd == "--help") {
    // Help always succeeds, as the bare command does: a closed output is no
    // reason to report failure for asking how to use the program.
    (void)io.out.write(std::string(kUsage) + "\n");
    return ok();
  }
  if (cmd == "setup") {
    assumeYes(args, 1);
    return app.Setup(io.in, io.out);
  }
  if (cmd == "preset") {
    if (!has2) return fail("用法：qorin preset base|web|app|pc|weapp");
    assumeYes(args, 2);
    return app.Preset(args[1], io.in, io.out);
  }
  if (cmd == "install") {
    if (!has2) return fail("用法：qorin install node|python|claude|codex");
    assumeYes(args, 2);
    return app.Install(args[1], io.in, io.out);
  }
  if (cmd == "register") {
    if (!has2) return fail("用法：qorin register glm|kimi|deepseek");
    return app.Register(args[1], io.out);
  }
  if (cmd == "token") {
    if (!has2)
      return fail(
          "用法：qorin token glm|kimi|deepseek|other [--base-url URL]（Token 从标准输入读取）");
    auto base = singleOption(args, "--base-url");
    if (!base) return fail(base.error());
    return app.Token(args[1], base->value_or(""), io.in, io.out);
  }
  if (cmd == "check") {
    if (args.size() > 2) return fail("用法：qorin check [claude|codex]");
    return app.Check(has2 ? args[1] : "claude", io.out);
  }
  if (cmd == "projects") return app.Projects(rest, io.out);
  if (cmd == "launch") {
    if (!has2) return fail("用法：qorin launch claude|codex --project DIR");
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
  if (cmd == "doctor") return app.Doctor(io.out);
  if (cmd == "report") return app.Report(io.out);
  if (cmd == "sources") return app.Sources(rest, io.out);
  if (cmd == "download") {
    if (!has2) return fail("用法：qorin download URL [--out FILE] [--sha256 HEX]");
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
  if (cmd == "docs") return app.Docs(has2 ? args[1] : ".", io.out);
  return fail("未知命令 " + std::string(trimSpace(cmd)));
}

}  // namespace

int run(const std::vector<std::string>& args, core::App& app, Streams io) {
  if (args.empty()) {
    (void)io.out.write(std::string(kUsage) + "\n");
    return 0;
  }
  auto status = dispatch(args, app, io);
  if (!status && status.error().is(core::errAlreadyReported())) return 1;
  if (!status) {
    (void)io.err.write(std::string(catalog::markers::kError) + " " + status.error().message() +
                       "\n");
    return 1;
  }
  return 0;
}

}  // namespace qorin::cli
