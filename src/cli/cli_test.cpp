#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "base/strings.h"
#include "catalog/agent_requests.h"
#include "catalog/components.h"
#include "catalog/providers.h"
#include "platform/env.h"
#include "support/testutil.h"

namespace qorin::cli {
namespace {

// Records which operation ran and with what, instead of doing anything.
class RecordingApp : public core::App {
 public:
  std::string call;
  std::vector<std::string> got;
  std::string assumeYes;

  void note(std::string name, std::vector<std::string> values) {
    call = std::move(name);
    got = std::move(values);
    assumeYes = platform::getEnvOr("QORIN_ASSUME_YES");
  }
  Status Setup(Reader&, Writer&) override {
    note("Setup", {});
    return ok();
  }
  Status Preset(std::string_view d, Reader&, Writer&) override {
    note("Preset", {std::string(d)});
    return ok();
  }
  Status Install(std::string_view c, Reader&, Writer&) override {
    note("Install", {std::string(c)});
    return ok();
  }
  Status Register(std::string_view p, Writer&) override {
    note("Register", {std::string(p)});
    return ok();
  }
  Status Token(std::string_view p, std::string_view u, Reader&, Writer&) override {
    note("Token", {std::string(p), std::string(u)});
    return ok();
  }
  Status Projects(const std::vector<std::string>& a, Writer&) override {
    note("Projects", a);
    return ok();
  }
  Status Launch(std::string_view t, std::string_view p, bool c, Writer&) override {
    note("Launch", c ? std::vector<std::string>{std::string(t), std::string(p), "continue"}
                     : std::vector<std::string>{std::string(t), std::string(p)});
    return ok();
  }
  Status Doctor(Writer&) override {
    note("Doctor", {});
    return ok();
  }
  Status Report(Writer&) override {
    note("Report", {});
    return ok();
  }
  Status Sources(const std::vector<std::string>& a, Writer&) override {
    note("Sources", a);
    return ok();
  }
  Status Download(const Context&, std::string_view u, std::string_view o, std::string_view s,
                  Writer&) override {
    note("Download", {std::string(u), std::string(o), std::string(s)});
    return ok();
  }
  Status Docs(std::string_view d, Writer&) override {
    note("Docs", {std::string(d)});
    return ok();
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome runCLI(RecordingApp& app, const std::vector<std::string>& args) {
  StringReader in("");
  StringWriter out, err;
  int status = run(args, app, {in, out, err});
  return {status, out.str(), err.str()};
}

TEST(CommandLine, UsageTextForNoArgumentsAndHelpWords) {
  const std::string usage = std::string(kUsage) + "\n";
  // The usage text is an interface of its own: new commands are documented
  // elsewhere, never by growing these eighteen lines.
  EXPECT_EQ(
      split(kUsage, "\n"),
      (std::vector<std::string>{
          "Quillmoor v2", "  qorin setup", "  qorin preset base|web|app|pc|weapp",
          "  qorin register glm|kimi|deepseek",
          "  qorin token glm|kimi|deepseek|other [--base-url URL]", "  qorin projects",
          "  qorin projects add DIR", "  qorin doctor", "  qorin sources",
          "  qorin sources set npm|pip URL", "  qorin download URL [--out FILE] [--sha256 HEX]",
          "  qorin install node|python|claude|codex|vscode", "  qorin docs [目录]",
          "  qorin launch claude|codex --project DIR", "",
          "setup 一键安装 Node.js 与 Claude Code；register 打开注册页；token 从标准输入读取。",
          "docs 用 VS Code 打开目录里的 Markdown 需求文档（未安装则自动安装）。",
          "Ctrl+C 可取消下载。"}));
  EXPECT_TRUE(usage.starts_with("Quillmoor v2\n  qorin setup\n"));
  EXPECT_TRUE(usage.ends_with(
      "\n\nsetup 一键安装 Node.js 与 Claude Code；register 打开注册页；token 从标准输入读取。\n"
      "docs 用 VS Code 打开目录里的 Markdown 需求文档（未安装则自动安装）。\nCtrl+C "
      "可取消下载。\n"));
  for (auto args :
       std::vector<std::vector<std::string>>{{}, {"-h"}, {"help"}, {"--help"}, {"help", "x"}}) {
    RecordingApp app;
    auto r = runCLI(app, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(app.call, "");
  }
}

// Standard output that is closed or full.
class BrokenWriter : public Writer {
 public:
  Status write(std::string_view) override { return fail("write: 输出失败"); }
};

TEST(CommandLine, UsageAndHelpSucceedEvenWhenOutputFails) {
  for (auto args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"help"}, {"--help"}}) {
    RecordingApp app;
    StringReader in("");
    BrokenWriter out;
    StringWriter err;
    EXPECT_EQ(run(args, app, {in, out, err}), 0) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(CommandLine, DispatchTable) {
  struct Case {
    std::vector<std::string> args;
    std::string call;
    std::vector<std::string> got;
    std::string assumeYes;
  } cases[] = {
      {{"setup"}, "Setup", {}, ""},
      {{"setup", "--yes"}, "Setup", {}, "1"},
      {{"setup", "x", "--yes"}, "Setup", {}, "1"},
      {{"preset", " WEB "}, "Preset", {" WEB "}, ""},
      {{"preset", "base", "--yes"}, "Preset", {"base"}, "1"},
      {{"install", "--yes"}, "Install", {"--yes"}, ""},
      {{"install", "node", "--yes"}, "Install", {"node"}, "1"},
      {{"register", "glm", "extra"}, "Register", {"glm"}, ""},
      {{"token", "glm"}, "Token", {"glm", ""}, ""},
      {{"token", "glm", "--base-url", "A", "--base-url", "B"}, "Token", {"glm", "B"}, ""},
      {{"launch", "claude"}, "Launch", {"claude", "."}, ""},
      {{"launch", "codex", "--project", "D"}, "Launch", {"codex", "D"}, ""},
      {{"launch", "claude", "--project", "D", "--continue"},
       "Launch",
       {"claude", "D", "continue"},
       ""},
      {{"launch", "claude", "--continue", "--project", "D"},
       "Launch",
       {"claude", "D", "continue"},
       ""},
      {{"projects"}, "Projects", {}, ""},
      {{"projects", "add", "D", "claude"}, "Projects", {"add", "D", "claude"}, ""},
      {{"sources"}, "Sources", {}, ""},
      {{"sources", "set", "npm", "U"}, "Sources", {"set", "npm", "U"}, ""},
      {{"sources", "apply"}, "Sources", {"apply"}, ""},
      {{"sources", "set", "go", "U"}, "Sources", {"set", "go", "U"}, ""},
      {{"doctor", "x"}, "Doctor", {}, ""},
      {{"report"}, "Report", {}, ""},
      {{"docs"}, "Docs", {"."}, ""},
      {{"docs", "D", "extra"}, "Docs", {"D"}, ""},
      {{"download", "U"}, "Download", {"U", "", ""}, ""},
      {{"download", "U", "--sha256", "AB", "--out", "f", "--out", "g"},
       "Download",
       {"U", "g", "AB"},
       ""},
  };
  for (const auto& c : cases) {
    qorin::testing::EnvGuard env{{"QORIN_ASSUME_YES", std::nullopt}};
    RecordingApp app;
    auto r = runCLI(app, c.args);
    EXPECT_EQ(r.status, 0) << join(c.args, " ") << ": " << r.err;
    EXPECT_EQ(app.call, c.call) << join(c.args, " ");
    EXPECT_EQ(app.got, c.got) << join(c.args, " ");
    EXPECT_EQ(app.assumeYes, c.assumeYes) << join(c.args, " ");
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, ArgumentErrorsBeforeAnyOperation) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"preset"}, "用法：qorin preset base|web|app|pc|weapp"},
      {{"install"}, "用法：qorin install node|python|claude|codex"},
      {{"register"}, "用法：qorin register glm|kimi|deepseek"},
      {{"token"},
       "用法：qorin token glm|kimi|deepseek|other [--base-url URL]（Token 从标准输入读取）"},
      {{"launch"}, "用法：qorin launch claude|codex --project DIR"},
      {{"download"}, "用法：qorin download URL [--out FILE] [--sha256 HEX]"},
      {{"token", "glm", "--base-url"}, "未知参数 --base-url"},
      {{"token", "glm", "--yes"}, "未知参数 --yes"},
      {{"token", "glm", "--base-url", "A", "--yes", "x"}, "未知参数 --yes"},
      {{"launch", "claude", "--project"}, "未知参数 --project"},
      {{"launch", "claude", "--yes"}, "未知参数 --yes"},
      {{"download", "U", "--out"}, "参数缺少值"},
      {{"download", "U", "foo"}, "参数缺少值"},
      {{"download", "U", "--foo", "1", "--bar", "2"}, "未知参数 --foo"},
      {{"download", "U", "--out", "f", "--bar"}, "参数缺少值"},
      {{"HELP"}, "未知命令 HELP"},
      {{"Setup"}, "未知命令 Setup"},
      {{" setup"}, "未知命令 setup"},
      {{"\tfoo \n"}, "未知命令 foo"},
  };
  for (const auto& c : cases) {
    RecordingApp app;
    auto r = runCLI(app, c.args);
    EXPECT_EQ(r.status, 1) << join(c.args, " ");
    EXPECT_EQ(r.err, "错误： " + c.message + "\n") << join(c.args, " ");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(app.call, "") << join(c.args, " ");
  }
}

// The forms "qorin WORD ..." the user is shown: the help text's lines and
// the commands' own usage messages.
std::vector<std::string> shownForms() {
  std::vector<std::string> forms;
  for (const std::string& line : split(kUsage, "\n")) {
    if (line.starts_with("  qorin ")) forms.push_back(line.substr(2));
  }
  for (const Command& c : commands()) {
    if (!c.arguments.usage.empty()) {
      std::string_view form = c.arguments.usage;
      EXPECT_TRUE(form.starts_with("用法：qorin ")) << form;
      form.remove_prefix(std::string_view("用法：").size());
      forms.emplace_back(form.substr(0, form.find("（")));
    }
  }
  return forms;
}

TEST(CommandTable, EveryCommandHasItsUsageLine) {
  // Documented with the README's extra forms, never by growing the help text.
  const std::set<std::string_view> documentedElsewhere = {"check", "report"};
  const std::set<std::string_view> helpWords = {"-h", "help", "--help"};
  std::set<std::string> helpLineWords;
  for (const std::string& line : split(kUsage, "\n")) {
    if (line.starts_with("  qorin ")) helpLineWords.insert(split(line.substr(8), " ")[0]);
  }
  std::set<std::string> tableWords;
  for (const Command& c : commands()) {
    EXPECT_TRUE(tableWords.insert(std::string(c.word)).second) << "twice: " << c.word;
    if (helpWords.count(c.word)) continue;
    EXPECT_EQ(helpLineWords.count(std::string(c.word)), documentedElsewhere.count(c.word) ? 0u : 1u)
        << c.word;
    // A command that can refuse its arguments says how to call it, by its own word.
    if (c.arguments.rule != ArgRule::Any) {
      EXPECT_TRUE(std::string_view(c.arguments.usage)
                      .starts_with("用法：qorin " + std::string(c.word) + " "))
          << c.word;
    }
  }
  for (const std::string& word : helpLineWords) EXPECT_TRUE(tableWords.count(word)) << word;
  for (std::string_view word : helpWords) EXPECT_TRUE(tableWords.count(std::string(word)));
}

TEST(CommandTable, EveryKeyTheUsageNamesIsInTheCatalogue) {
  const auto provider = [](std::string_view k) { return catalog::ProviderInfo(k).found; };
  const auto agent = [](std::string_view k) { return catalog::agentRequestFor(k) != nullptr; };
  const std::map<std::string, std::function<bool(std::string_view)>> catalogue = {
      {"preset",
       [](std::string_view k) { return std::ranges::count(catalog::presetKeys(), k) == 1; }},
      {"install", [](std::string_view k) { return catalog::findComponent(k) != nullptr; }},
      {"register", provider},
      {"token", provider},
      {"launch", agent},
      {"check", agent},
  };
  // The mirror tools of "sources set" are the sources module's own names.
  const std::set<std::string> notCatalogue = {"sources"};
  std::set<std::string> used;
  for (const std::string& form : shownForms()) {
    const std::vector<std::string> words = split(form, " ");
    ASSERT_GE(words.size(), 2u) << form;
    for (size_t i = 2; i < words.size(); ++i) {
      std::string choice = words[i];
      if (choice.starts_with("[") && choice.ends_with("]"))
        choice = choice.substr(1, choice.size() - 2);
      if (choice.find('|') == std::string::npos) continue;
      if (notCatalogue.count(words[1])) continue;
      auto lookup = catalogue.find(words[1]);
      ASSERT_NE(lookup, catalogue.end()) << "which catalogue holds the keys of: " << form;
      for (const std::string& key : split(choice, "|")) {
        EXPECT_TRUE(lookup->second(key)) << key << " in: " << form;
        used.insert(words[1]);
      }
    }
  }
  // Each catalogue above was found behind a word of the usage: the forms were read.
  EXPECT_EQ(used.size(), catalogue.size());
}

TEST(CommandLine, OperationErrorBecomesTheErrorLineAndStatusOne) {
  class Failing : public RecordingApp {
   public:
    Status Doctor(Writer& out) override {
      (void)out.write("partial\n");
      return fail("配置损坏");
    }
  } app;
  auto r = runCLI(app, {"doctor"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "partial\n");
  EXPECT_EQ(r.err, "错误： 配置损坏\n");
}

}  // namespace
}  // namespace qorin::cli
