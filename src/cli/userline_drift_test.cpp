// The desktop program shows only the console lines its filter accepts. Each
// command path runs here through the console program's own entry on the fake
// host, and every line it prints is checked against the filter: the lines a
// user must see pass, the rest (echoed commands, tool output, details kept for
// the log) do not. A marker reworded on one side only fails here.
//
// It lives with the command line because that is where the console program's
// whole output (including its "错误：" line) is made; only this test file
// reaches into the desktop module.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/strings.h"
#include "catalog/addresses.h"
#include "cli/cli.h"
#include "core/app.h"
#include "support/http_server.h"
#include "support/installer_test_host.h"
#include "desktop/userline.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::cli {
namespace {

using core::testhost::FakeHost;
using core::testhost::Reply;

class UserLineDrift : public core::testhost::InstallerTest {
 public:
  // The scenarios' set-up functions reach the fake machine through these.
  using InstallerTest::env_;
  using InstallerTest::host_;
  using InstallerTest::tmp_;

 protected:
  struct Scenario {
    const char* what;
    std::function<void(UserLineDrift&)> prepare;
    std::vector<std::string> args;
    std::string input;
    // Exactly the lines the pane must show, in any order.
    std::set<std::string> shown;
  };

  void check(const Scenario& sc) {
    SCOPED_TRACE(sc.what);
    host_ = FakeHost();
    env_.set("QORIN_ASSUME_YES", std::nullopt);
    env_.set("HTTPS_PROXY", std::nullopt);
    if (sc.prepare) sc.prepare(*this);
    core::App app(host_);
    StringReader in(sc.input);
    StringWriter out, err;
    (void)run(sc.args, app, Streams{in, out, err});
    std::set<std::string> seen;
    // The prompt of a declined confirmation ends without a line break; the
    // error after it comes on the other stream.
    std::vector<std::string> lines = split(out.str(), "\n");
    for (auto& l : split(err.str(), "\n")) lines.push_back(std::move(l));
    for (const auto& line : lines) {
      if (trimSpace(line).empty()) continue;
      const bool meant = sc.shown.count(line) > 0;
      EXPECT_EQ(desktop::isUserLine(line), meant)
          << (meant ? "hidden from the pane: " : "shown in the pane: ") << line;
      seen.insert(line);
    }
    for (const auto& want : sc.shown) {
      EXPECT_TRUE(seen.count(want)) << "not printed: " << want << "\n--- output:\n"
                                    << out.str() << err.str();
    }
  }
};

TEST_F(UserLineDrift, EveryCommandPath) {
  // A relay that refuses every token, for the connection check.
  testing::HttpServer relay([](const testing::HttpRequest&) {
    return testing::HttpReply::text(
        401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid"}})");
  });
  const std::string relayURL = relay.url("");
  const std::string npmCommands = platform::kWindowsPaths
                                      ? tmp_.file("npm-global")
                                      : platform::joinPath(tmp_.file("npm-global"), "bin");
  const Scenario scenarios[] = {
      {"one-click setup without npm, the mirror failing once",
       [](UserLineDrift& t) {
         t.env_.set("QORIN_ASSUME_YES", "1");
         t.host_.tool("winget");
         t.host_.reply("winget", {Reply{.effect = [&t] { t.host_.registryTool("npm"); }}});
         t.host_.replyTo("/fake/new/npm", {"install", "--help"}, {Reply{}});
         t.host_.reply("/fake/new/npm",
                       {Reply{.out = "npm ERR! 404\n", .code = 1},
                        Reply{.effect = [&t] { t.host_.registryTool("claude"); }}});
       },
       {"setup"},
       "",
       {"[进度] 一键安装 1/4 (25%) 检查 Node.js 环境",
        "[一键安装] 未检测到 Node.js/npm，先安装 Node.js。", "安装完成。",
        "[进度] 一键安装 2/4 (50%) Node.js 就绪", "[进度] 一键安装 3/4 (75%) 安装 Claude Code",
        "[提示] 国内源安装未成功，正在改用官方源重试……", "[进度] 一键安装 4/4 (100%) 完成"}},
      {"preset: an old Node.js, winget's already-installed code, VS Code with its language pack",
       [](UserLineDrift& t) {
         t.env_.set("QORIN_ASSUME_YES", "1");
         for (const char* tool : {"winget", "npm", "node", "go"}) t.host_.tool(tool);
         t.host_.reply("node", {Reply{.out = "v16.20.0\n"}});
         t.host_.reply("go", {Reply{.out = "go version go1.22.1 windows/amd64\n"}});
         t.host_.reply("npm", {Reply{.effect = [&t] { t.host_.registryTool("claude"); }}});
         t.host_.reply("winget", {Reply{.out = "Found Node.js\n"}, Reply{.code = 0x8A15002Bu},
                                  Reply{.effect = [&t] { t.host_.registryTool("code"); }}});
       },
       {"preset", "web"},
       "",
       {"[提示] Node.js 版本过旧（当前 16.20.0，需要 18.0.0 以上），正在升级……",
        "[进度] 网站开发环境 1/5 (20%) 正在安装 Node.js", "安装完成。",
        "[进度] 网站开发环境 2/5 (40%) Go 已就绪，跳过",
        "[进度] 网站开发环境 3/5 (60%) 正在安装 MySQL", "[提示] MySQL 已安装过，继续。",
        "[进度] 网站开发环境 4/5 (80%) 正在安装 Claude Code",
        "[进度] 网站开发环境 5/5 (100%) 正在安装 VS Code",
        "[提示] 已为 VS Code 安装中文语言包并设为中文界面。",
        "[进度] 网站开发环境 全部就绪（新装组件建议重启本工具让环境变量生效）"}},
      {"preset app: Flutter cloned and put on the user PATH",
       [](UserLineDrift& t) {
         t.env_.set("QORIN_ASSUME_YES", "1");
         for (const char* tool : {"git", "claude", "code"}) t.host_.tool(tool);
       },
       {"preset", "app"},
       "",
       {"[进度] APP 开发环境 1/4 (25%) Git 已就绪，跳过",
        "[进度] APP 开发环境 2/4 (50%) 正在安装 Flutter",
        "[一键安装] 正在下载 Flutter SDK（git clone，可能需要几分钟）……",
        "[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。",
        "[进度] APP 开发环境 3/4 (75%) Claude Code 已就绪，跳过",
        "[进度] APP 开发环境 4/4 (100%) VS Code 已就绪，跳过",
        "[进度] APP 开发环境 全部就绪（新装组件建议重启本工具让环境变量生效）"}},
      {"doctor: one tool found, one failing, a proxy",
       [](UserLineDrift& t) {
         t.env_.set("HTTPS_PROXY", "http://127.0.0.1:1");
         t.host_.tool("git");
         t.host_.reply("git", {Reply{.out = "git version 2.45.1\n"}});
         t.host_.tool("node");
         t.host_.reply("node", {Reply{.out = "boom\n", .code = 3}});
       },
       {"doctor"},
       "",
       {"[进度] 环境诊断 0/6 (0%)", "[正常] Git          git version 2.45.1 [/fake/bin/git]",
        "[进度] 环境诊断 1/6 (16%)", "[异常] Node.js      boom", "[进度] 环境诊断 2/6 (33%)",
        "[缺失] npm          (npm)", "[进度] 环境诊断 3/6 (50%)", "[缺失] Python       (python)",
        "[进度] 环境诊断 4/6 (66%)", "[缺失] Claude Code  (claude)", "[进度] 环境诊断 5/6 (83%)",
        "[缺失] Codex CLI    (codex)", "[进度] 环境诊断 6/6 (100%)", "国内源：",
        "代理：检测到 HTTPS_PROXY"}},
      {"install: an unknown component",
       nullptr,
       {"install", "ruby"},
       "",
       {"错误： 不支持组件 \"ruby\"（node/python/git/go/mysql/rust/wechat-devtools/vscode/claude/codex）"}},
      {"install: an agent without npm",
       nullptr,
       {"install", "codex"},
       "",
       {"错误： 请先安装 Node.js/npm"}},
      {"install: the agent in npm's global folder, off the PATH",
       [npmCommands](UserLineDrift& t) {
         t.env_.set("QORIN_ASSUME_YES", "1");
         t.host_.userEnvironment = true;
         t.host_.tool("npm");
         t.host_.replyTo("npm", {"prefix", "-g"}, {Reply{.out = t.tmp_.file("npm-global") + "\n"}});
         const std::string codex = platform::joinPath(npmCommands, "codex");
         t.host_.onPath[codex] = codex;
       },
       {"install", "codex"},
       "",
       {"[提示] Codex 已安装到 npm 的全局目录 " + npmCommands +
            "，该目录不在 PATH 中，已把它加入用户 PATH；重启本工具后 codex 命令即可使用。",
        "安装完成。"}},
      {"install: an agent that does not start after npm's warning",
       [](UserLineDrift& t) {
         t.env_.set("QORIN_ASSUME_YES", "1");
         t.host_.tool("npm");
         t.host_.reply("npm", {Reply{.out = "npm warn install-scripts 1 package has install "
                                            "scripts not yet covered by allowScripts:\n"}});
       },
       {"install", "codex"},
       "",
       {"错误： Codex 的安装包已下载，但程序无法启动（npm 报告：npm warn install-scripts 1 "
        "package has install scripts not yet covered by allowScripts:）。可能原因：安装包中缺少适用于本系统的部分，或安装目录不在 "
        "PATH 中。请改用官方源重新安装（qorin sources set npm " +
        std::string(catalog::addresses::kPublicNPMRegistry) + " 后再安装一次），然后重启本工具。"}},
      {"install declined",
       [](UserLineDrift& t) { t.host_.tool("winget"); },
       {"install", "git"},
       "no\n",
       {"错误： Git 安装未成功，可稍后重试：用户取消操作"}},
      {"register: no browser",
       nullptr,
       {"register", "kimi"},
       "",
       {"Kimi（月之暗面） 注册页面：https://platform.moonshot.cn/",
        "无法自动打开浏览器，请手动访问上面的地址。",
        "注册并创建 API Token 后，回到本工具完成配置。",
        "Token 管理页面：https://platform.moonshot.cn/console/api-keys"}},
      {"register: browser opens",
       [](UserLineDrift& t) {
         t.host_.tool("xdg-open");
         t.host_.tool("rundll32");
       },
       {"register", "glm"},
       "",
       {"GLM（智谱） 注册页面：https://open.bigmodel.cn/",
        "注册并创建 API Token 后，回到本工具完成配置。",
        "Token 管理页面：https://open.bigmodel.cn/usercenter/apikeys"}},
      {"token: a relay over plain http",
       nullptr,
       {"token", "other", "--base-url", "http://relay.example/v1"},
       "sk-drift-test\n",
       {"[提示] 中转站接口地址不应以 /v1 结尾（Claude Code 会自动加上），已改为 http://relay.example。",
        "第三方中转站 配置完成。ANTHROPIC_BASE_URL=http://relay.example",
        "[提示] 接口地址以 http:// 开头，Token 将以明文（未加密）在网络上传输，可能被他人截获；建议改用 https:// 地址。"}},
      {"token: Codex",
       nullptr,
       {"token", "openai"},
       "sk-drift-test\n",
       {"Codex 官方配置完成（凭据文件：AUTH）。"}},
      {"check: Codex without a token",
       [](UserLineDrift& t) {
         // The Codex token scenario wrote one; without it the check sends nothing.
         (void)platform::removeFile(platform::joinPath({t.tmp_.path(), ".codex", "auth.json"}));
       },
       {"check", "codex"},
       "",
       {"[检查] 正在测试 Codex 的连接……", "[异常] 还没有为 Codex 配置 Token",
        "[提示] 请先在主窗口点「获取 AI Token」（或运行 qorin token）配置好 Token 再测试"}},
      {"check: a relay that refuses the token",
       [relayURL](UserLineDrift& t) {
         testing::writeText(platform::joinPath({t.tmp_.path(), ".claude", "settings.json"}),
                            "{\"env\": {\"ANTHROPIC_BASE_URL\": \"" + relayURL +
                                "\", \"ANTHROPIC_AUTH_TOKEN\": \"sk-drift-test\"}}");
       },
       {"check"},
       "",
       {"[检查] 正在测试 第三方中转站（127.0.0.1） 的连接……",
        "[异常] Token 无效或已过期：第三方中转站（127.0.0.1） 不认这个 Token（HTTP 401）",
        "[提示] 请到中转站网站的「令牌 / API Key」页面重新复制 Token，再点「获取 AI Token」重新填写"}},
      {"docs: VS Code installed first",
       [](UserLineDrift& t) {
         t.env_.set("QORIN_ASSUME_YES", "1");
         t.host_.tool("winget");
         t.host_.reply("winget", {Reply{.effect = [&t] { t.host_.registryTool("code"); }}});
         ASSERT_TRUE(platform::mkdirAll(t.tmp_.file("proj")));
         testing::writeText(t.tmp_.file("proj/需求.md"), "# x\n");
       },
       {"docs", "PROJ"},
       "",
       {"[提示] 未检测到 VS Code，正在先安装……", "安装完成。",
        "[提示] 已为 VS Code 安装中文语言包并设为中文界面。",
        "[提示] 已用 VS Code 打开 1 个需求文档。"}},
      {"projects add, list, launch",
       [](UserLineDrift& t) {
         t.host_.tool("claude");
         ASSERT_TRUE(platform::mkdirAll(t.tmp_.file("proj")));
       },
       {"projects", "add", "PROJ"},
       "",
       {"已记录项目： PROJ （claude）"}},
      {"launch",
       [](UserLineDrift& t) {
         t.host_.tool("claude");
         ASSERT_TRUE(platform::mkdirAll(t.tmp_.file("proj")));
       },
       {"launch", "claude", "--project", "PROJ"},
       "",
       {"正在独立控制台窗口启动 claude（工作目录：PROJ）"}},
  };
  // Paths of this run's temporary home stand in for the placeholders.
  const std::pair<std::string, std::string> places[] = {
      {"PROJ", tmp_.file("proj")},
      {"AUTH", platform::joinPath({tmp_.path(), ".codex", "auth.json"})},
  };
  auto fill = [&](std::string text) {
    for (const auto& [name, path] : places) {
      if (auto at = text.find(name); at != std::string::npos) text.replace(at, name.size(), path);
    }
    return text;
  };
  for (auto sc : scenarios) {
    for (auto& a : sc.args) a = fill(a);
    std::set<std::string> shown;
    for (const auto& line : sc.shown) shown.insert(fill(line));
    sc.shown = std::move(shown);
    check(sc);
  }
}

}  // namespace
}  // namespace qorin::cli
