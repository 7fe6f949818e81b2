#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/addresses.h"
#include "agentfiles/claude_settings.h"
#include "core/app.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "support/testutil.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qorin::core {
namespace {

using testing::exists;
using testing::readText;
using testing::writeText;

constexpr char kToken[] = "sk-SECRET-9f3c2a71e5";
constexpr char kGLM[] = "https://open.bigmodel.cn/api/anthropic";

class TokenTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()},
                        {"USERPROFILE", home.path()},
                        {"CLAUDE_CONFIG_DIR", std::nullopt},
                        {"CODEX_HOME", std::nullopt}};
  App app;

  std::string settings() const {
    return platform::joinPath({home.path(), ".claude", "settings.json"});
  }
  std::string auth() const { return platform::joinPath({home.path(), ".codex", "auth.json"}); }

  struct Run {
    Status status;
    std::string out;
    size_t consumed;
  };
  Run token(std::string_view provider, std::string_view baseURL, std::string input) {
    StringReader in(std::move(input));
    StringWriter out;
    auto st = app.Token(provider, baseURL, in, out);
    return {st, out.str(), in.consumed()};
  }

  // The token must be nowhere but in the file it belongs in.
  void expectSecretOnlyIn(const Run& r, const std::vector<std::string>& allowed = {}) {
    EXPECT_EQ(r.out.find(kToken), std::string::npos) << r.out;
    if (!r.status) {
      EXPECT_EQ(r.status.error().message().find(kToken), std::string::npos);
    }
    for (const std::string& path : testing::filesUnder(home.path())) {
      bool ok = false;
      for (const auto& a : allowed) ok = ok || a == path;
      if (!ok) {
        EXPECT_EQ(readText(path).find(kToken), std::string::npos) << path;
      }
    }
  }
};

TEST_F(TokenTest, RejectedCommandsNeverPromptOrRead) {
  struct Case {
    const char* provider;
    const char* baseURL;
    std::string message;
  };
  const Case cases[] = {
      {"claude", "", "未知服务 \"claude\"（glm/kimi/deepseek/anthropic/openai/other）"},
      {" Zhipu\t", "", "未知服务 \" Zhipu\\t\"（glm/kimi/deepseek/anthropic/openai/other）"},
      {"glm", "ftp://open.bigmodel.cn/api/anthropic",
       "接口地址无效：ftp://open.bigmodel.cn/api/anthropic"},
      {"glm", "https://", "接口地址无效：https://"},
      {"anthropic", "not a url", "接口地址无效：not a url"},
      {"openai", "/relative/path", "接口地址无效：/relative/path"},
      {"other", "",
       "请提供中转站接口地址（--base-url，一般以 https:// 开头、/api/anthropic 结尾）"},
      {"other", "https://api.openai.com/v1",
       "这是 OpenAI 官方地址，不能当中转站用：请返回改选「Codex 官方」并使用它的 API Key"},
      {"OTHER", "http://OpenAI.com",
       "这是 OpenAI 官方地址，不能当中转站用：请返回改选「Codex 官方」并使用它的 API Key"},
  };
  for (const auto& c : cases) {
    auto r = token(c.provider, c.baseURL, std::string(kToken) + "\n");
    ASSERT_FALSE(r.status.has_value()) << c.provider << " " << c.baseURL;
    EXPECT_EQ(r.status.error().message(), c.message);
    EXPECT_EQ(r.out, "") << "no prompt before a rejection";
    EXPECT_EQ(r.consumed, 0u) << "the token is not read";
    expectSecretOnlyIn(r);
  }
  EXPECT_FALSE(exists(platform::joinPath(home.path(), ".claude")));
  EXPECT_FALSE(exists(platform::joinPath(home.path(), ".codex")));
}

TEST_F(TokenTest, MissingOrEmptyTokenCancelsAndTouchesNothing) {
  const std::string original = "{\"env\":{\"ANTHROPIC_AUTH_TOKEN\":\"old\"}}";
  writeText(settings(), original);
  const std::string tooLong(65536, 'x');
  struct Case {
    std::string input;
    bool cancelled;  // else "Token 过长"
  } cases[] = {{"", true},
               {"\n", true},
               {" \t \r\n", true},
               {"\xE3\x80\x80\n", true},
               {tooLong + "\n", false},
               {tooLong, false}};
  for (const auto& c : cases) {
    for (const char* provider : {"glm", "openai"}) {
      auto r = token(provider, "", c.input);
      ASSERT_FALSE(r.status.has_value());
      EXPECT_EQ(r.status.error().is(errCancelled()), c.cancelled) << r.status.error().message();
      EXPECT_EQ(r.status.error().message(), c.cancelled ? "用户取消操作" : "Token 过长");
      EXPECT_EQ(r.out, "请粘贴 API Token 并回车：");
    }
  }
  EXPECT_EQ(readText(settings()), original);
  EXPECT_FALSE(exists(auth()));
}

TEST_F(TokenTest, ReadsOneTrimmedLineOfUpTo65535Bytes) {
  auto r = token("glm", "", std::string("  ") + kToken + " \r\nnext line\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_NE(readText(settings()).find(std::string("\"ANTHROPIC_AUTH_TOKEN\": \"") + kToken + "\""),
            std::string::npos);
  EXPECT_EQ(r.consumed, std::string("  ").size() + sizeof kToken - 1 + 3)
      << "stops after the line break";

  // The limit counts the bytes before "\n", a dropped "\r" included.
  const std::string longest(65535, 'k');
  ASSERT_TRUE(token("glm", "", longest + "\n").status.has_value());
  ASSERT_TRUE(token("glm", "", longest).status.has_value())
      << "a last line without a line break counts";
  EXPECT_EQ(token("glm", "", longest + "\r\n").status.error().message(), "Token 过长");
  EXPECT_NE(readText(settings()).find(longest), std::string::npos);
}

// A token goes into request headers byte for byte: a pasted carriage return
// or escape character would split or bend the header, and a blank inside
// means more than the token was copied. Such input is refused, nothing is
// written, and the token is not repeated in the message.
TEST_F(TokenTest, TokenWithControlCharactersOrInnerBlanksIsRefused) {
  const std::string original = "{\"env\":{\"ANTHROPIC_AUTH_TOKEN\":\"old\"}}";
  writeText(settings(), original);
  const std::string t = kToken;
  const std::string control =
      "Token 中含有控制字符（例如复制时带进的换行或不可见字符），未保存。请重新复制 Token "
      "后再运行本命令";
  const std::string blank =
      "Token 中间含有空格，未保存。请只复制 Token 本身（中间不含空格）后再运行本命令";
  struct Case {
    const char* name;
    std::string input;
    const std::string& want;
  } cases[] = {
      {"carriage return inside", t + "\rX-Injected: 1\n", control},
      {"escape", t + "\x1B[0m\n", control},
      {"NUL", t + std::string(1, '\0') + "x\n", control},
      {"DEL", t + "\x7F\n", control},
      {"C1 control",
       t + "\xC2\x9B"
           "x\n",
       control},
      {"tab inside", t + "\tsecond\n", control},
      {"blank inside", "sk-SECRET 9f3c2a71e5\n", blank},
      {"ideographic space inside",
       t + "\xE3\x80\x80"
           "x\n",
       blank},
      {"no-break space inside",
       t + "\xC2\xA0"
           "x\n",
       blank},
  };
  for (const auto& c : cases) {
    for (const char* provider : {"glm", "openai"}) {
      SCOPED_TRACE(std::string(c.name) + " " + provider);
      auto r = token(provider, "", c.input);
      ASSERT_FALSE(r.status.has_value());
      EXPECT_EQ(r.status.error().message(), c.want);
      EXPECT_EQ(r.out, "请粘贴 API Token 并回车：");
      expectSecretOnlyIn(r);
    }
  }
  EXPECT_EQ(readText(settings()), original);
  EXPECT_FALSE(exists(auth()));

  // Blanks and line ends around the token are trimmed, not refused.
  auto r = token("glm", "", "\t " + t + " \xE3\x80\x80\r\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_NE(readText(settings()).find("\"" + t + "\""), std::string::npos);
}

TEST_F(TokenTest, RoundTripKeepsEveryOtherMember) {
  writeText(
      settings(),
      "{\"permissions\":{\"allow\":[\"Bash(npm run *)\"],\"deny\":[]},\"model\":\"opus\","
      "\"env\":{\"HTTP_PROXY\":\"http://127.0.0.1:7890\",\"MAX_THINKING_TOKENS\":8000,"
      "\"ANTHROPIC_API_KEY\":\"old\"},\"cleanupPeriodDays\":30,\"ratio\":0.5,\"note\":\"a<b>&c\","
      "\"Zeta\":true,\"big\":1e21,\"tiny\":1e-7,\"huge\":12345678901234567890,\"neg\":-2.50,"
      "\"nested\":{\"b\":[1,{\"z\":null,\"a\":2.0}],\"a\":{}}}");
  const std::string rest =
      "  \"huge\": 12345678901234567000,\n"
      "  \"model\": \"opus\",\n"
      "  \"neg\": -2.5,\n"
      "  \"nested\": {\n"
      "    \"a\": {},\n"
      "    \"b\": [\n"
      "      1,\n"
      "      {\n"
      "        \"a\": 2,\n"
      "        \"z\": null\n"
      "      }\n"
      "    ]\n"
      "  },\n"
      "  \"note\": \"a\\u003cb\\u003e\\u0026c\",\n"
      "  \"permissions\": {\n"
      "    \"allow\": [\n"
      "      \"Bash(npm run *)\"\n"
      "    ],\n"
      "    \"deny\": []\n"
      "  },\n"
      "  \"ratio\": 0.5,\n"
      "  \"tiny\": 1e-7\n"
      "}\n";
  const std::string head =
      "{\n  \"Zeta\": true,\n  \"big\": 1e+21,\n  \"cleanupPeriodDays\": 30,\n";
  const std::string glmFile =
      head +
      "  \"env\": {\n"
      "    \"ANTHROPIC_AUTH_TOKEN\": \"tok-1\",\n"
      "    \"ANTHROPIC_BASE_URL\": \"https://open.bigmodel.cn/api/anthropic\",\n"
      "    \"HTTP_PROXY\": \"http://127.0.0.1:7890\",\n"
      "    \"MAX_THINKING_TOKENS\": 8000\n"
      "  },\n" +
      rest;

  auto r = token("GLM", "", "tok-1\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_EQ(readText(settings()), glmFile);
  EXPECT_EQ(r.out, "请粘贴 API Token 并回车：\nGLM（智谱） 配置完成。ANTHROPIC_BASE_URL=" +
                       std::string(kGLM) + "\n配置文件：" + settings() + "\n");

  r = token("anthropic", "", "tok-2\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_EQ(readText(settings()), head +
                                      "  \"env\": {\n"
                                      "    \"ANTHROPIC_API_KEY\": \"tok-2\",\n"
                                      "    \"HTTP_PROXY\": \"http://127.0.0.1:7890\",\n"
                                      "    \"MAX_THINKING_TOKENS\": 8000\n"
                                      "  },\n" +
                                      rest);
  EXPECT_EQ(r.out,
            "请粘贴 API Token 并回车：\n"
            "Claude 官方（Anthropic） 配置完成。使用 Claude 官方端点（api.anthropic.com）。"
            "\n配置文件：" +
                settings() + "\n");

  r = token("glm", "", "tok-1\n");
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(readText(settings()), glmFile);
  EXPECT_FALSE(exists(settings() + ".tmp"));
}

TEST_F(TokenTest, TheOldTokenIsNotCopiedAnywhere) {
  // The earlier credential lives only in the file it belongs in; once
  // replaced, no copy of it remains in the folder.
  const std::string original = "{\"env\":{\"ANTHROPIC_AUTH_TOKEN\":\"sk-OLD-mine\"},\"x\":1}";
  writeText(settings(), original);
  ASSERT_TRUE(token("kimi", "", "t1\n").status.has_value());
  std::vector<std::string> names;
  auto entries = platform::readDir(platform::dirName(settings()));
  ASSERT_TRUE(entries);
  for (const auto& e : *entries) {
    names.push_back(e.name);
    EXPECT_EQ(
        readText(platform::joinPath(platform::dirName(settings()), e.name)).find("sk-OLD-mine"),
        std::string::npos)
        << e.name;
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(settings().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST_F(TokenTest, BaseURLAndRelayCorrection) {
  struct Case {
    const char* provider;
    const char* baseURL;
    std::string stored;
    std::string notice;  // printed before the prompt
  };
  const std::string fix = "[提示] 检测到 GLM（智谱） 的接口地址贴错了，已自动纠正为官方端点。\n";
  auto v1 = [](const std::string& to) {
    return "[提示] 中转站接口地址不应以 /v1 结尾（Claude Code 会自动加上），已改为 " + to + "。\n";
  };
  const Case cases[] = {
      {"glm", "https://relay.example/api/anthropic", "https://relay.example/api/anthropic", ""},
      {"other", "https://relay.example/api/anthropic ", "https://relay.example/api/anthropic ", ""},
      {"other", "https://open.bigmodel.cn/api/anthropic/", kGLM, ""},
      {"other", "HTTPS://Open.BigModel.cn/API/Anthropic", kGLM, ""},
      {"other", "https://open.bigmodel.cn/api/paas/v4", kGLM, fix},
      {"other", "http://open.bigmodel.cn/api/anthropic", kGLM, fix},
      {"other", "https://bigmodel.cn", kGLM, fix},
      {"other", "https://api.deepseek.com/v1", "https://api.deepseek.com/anthropic",
       "[提示] 检测到 DeepSeek（深度求索） 的接口地址贴错了，已自动纠正为官方端点。\n"},
      {"other", "https://sub.open.bigmodel.cn/api/anthropic",
       "https://sub.open.bigmodel.cn/api/anthropic", ""},
      // The agent adds "/v1/messages" itself.
      {"other", "https://relay.example/v1", "https://relay.example", v1("https://relay.example")},
      {"other", "https://relay.example/api/V1/", "https://relay.example/api",
       v1("https://relay.example/api")},
      {"glm", "https://relay.example/v1", "https://relay.example/v1", ""},
      {"other", "https://relay.example/v1beta", "https://relay.example/v1beta", ""},
  };
  for (const auto& c : cases) {
    auto r = token(c.provider, c.baseURL, "tok\n");
    ASSERT_TRUE(r.status.has_value()) << c.baseURL << ": " << r.status.error().message();
    EXPECT_NE(readText(settings()).find("\"ANTHROPIC_BASE_URL\": \"" + c.stored + "\""),
              std::string::npos)
        << c.baseURL;
    EXPECT_TRUE(r.out.starts_with(c.notice + "请粘贴 API Token 并回车：\n")) << r.out;
    EXPECT_NE(r.out.find("ANTHROPIC_BASE_URL=" + c.stored + "\n"), std::string::npos) << r.out;
  }
  // anthropic validates a given address but keeps the official endpoint.
  ASSERT_TRUE(token("anthropic", "https://relay.example", "tok\n").status.has_value());
  EXPECT_EQ(readText(settings()).find("ANTHROPIC_BASE_URL"), std::string::npos);
}

// Over plain http the token crosses the network readable; a router on this
// machine is not a concern.
TEST_F(TokenTest, PlainHTTPToAnotherMachineGetsANoticeAfterTheSuccessText) {
  const std::string notice =
      "[提示] 接口地址以 http:// 开头，Token 将以明文（未加密）在网络上传输，可能被他人截获；建议改用 https:// 地址。\n";
  struct Case {
    const char* provider;
    const char* baseURL;
    bool warned;
  } cases[] = {
      {"other", "http://relay.example/api/anthropic", true},
      {"other", "HTTP://Relay.Example:8080", true},
      {"glm", "http://192.168.1.20:3000/api", true},
      {"other", "http://127.0.0.1:3456", false},
      {"other", "http://127.8.9.10/x", false},
      {"other", "http://LocalHost:8080/api", false},
      {"other", "http://[::1]:8080", false},
      {"other", "https://relay.example/api/anthropic", false},
      {"other", "http://127.0.0.1.relay.example", true},
  };
  for (const auto& c : cases) {
    auto r = token(c.provider, c.baseURL, std::string(kToken) + "\n");
    ASSERT_TRUE(r.status.has_value()) << c.baseURL << ": " << r.status.error().message();
    EXPECT_EQ(r.out.ends_with("\n配置文件：" + settings() + "\n" + (c.warned ? notice : "")), true)
        << c.baseURL << "\n"
        << r.out;
    expectSecretOnlyIn(r, {settings()});
  }
}

// The agent's own state file gets the one flag that skips its English
// first-run screens; it is the agent's file, so a file we cannot use stays.
TEST_F(TokenTest, ClaudeProvidersMarkTheAgentOnboarded) {
  const std::string state = platform::joinPath(home.path(), ".claude.json");
  auto r = token("openai", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value());
  EXPECT_FALSE(exists(state)) << "Codex needs nothing of it";

  r = token("glm", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(readText(state), "{\n  \"hasCompletedOnboarding\": true\n}\n");
  EXPECT_EQ(r.out.find("[提示]"), std::string::npos) << r.out;
  expectSecretOnlyIn(r, {settings(), auth()});

  const std::string damaged = "{\"numStartups\": 2, \"projects\": {";
  writeText(state, damaged);
  r = token("anthropic", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value()) << "the token is configured all the same";
  EXPECT_TRUE(r.out.ends_with(
      "配置文件：" + settings() +
      "\n"
      "[提示] 未能更新 Claude Code 的状态文件 .claude.json，首次启动时它可能会先显示几个英文设置页面，"
      "按回车选默认项即可。\n"))
      << r.out;
  EXPECT_EQ(readText(state), damaged);
  expectSecretOnlyIn(r, {settings(), auth()});
}

// With the agents' own folder variables set, every file they read is
// written there and nothing lands in the default folders.
TEST_F(TokenTest, AgentFolderVariablesMoveEveryFileWeWrite) {
  const std::string claudeDir = platform::joinPath(home.path(), "cc 配置");
  const std::string codexDir = platform::joinPath(home.path(), "codex-home");
  ASSERT_TRUE(platform::mkdirAll(codexDir));
  env.set("CLAUDE_CONFIG_DIR", claudeDir);
  env.set("CODEX_HOME", codexDir);
  auto r = token("glm", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  const std::string movedSettings = platform::joinPath(claudeDir, "settings.json");
  const std::string movedState = platform::joinPath(claudeDir, ".claude.json");
  EXPECT_NE(readText(movedSettings).find(kToken), std::string::npos);
  EXPECT_EQ(readText(movedState), "{\n  \"hasCompletedOnboarding\": true\n}\n");
  ASSERT_TRUE(agentfiles::recordBypassConsent());
  EXPECT_NE(readText(movedSettings).find("skipDangerousModePermissionPrompt"), std::string::npos);
  r = token("openai", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value());
  const std::string movedAuth = platform::joinPath(codexDir, "auth.json");
  EXPECT_NE(readText(movedAuth).find(kToken), std::string::npos);
  EXPECT_FALSE(exists(settings()));
  EXPECT_FALSE(exists(auth()));
  EXPECT_FALSE(exists(platform::joinPath(home.path(), ".claude.json")));
}

TEST_F(TokenTest, UnreadableSettingsAreRefusedAndKept) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string cases[] = {
      "\xEF\xBB\xBF{}",
      "",
      "[]",
      "\"text\"",
      "{\"env\":",
      "{\"a\":1e400}",
      "{\"a\":" + deep + "}",
      "{\"env\":{\"ANTHROPIC_AUTH_TOKEN\":\"sk-OLD-secret\" oops}",
      // A member saved in GBK by another tool ("中文"), and a stray byte.
      "{\"备注\":\"\xD6\xD0\xCE\xC4\"}",
      "{\"bad\xff\":\"x\"}",
  };
  for (const auto& text : cases) {
    writeText(settings(), text);
    auto r = token("glm", "", std::string(kToken) + "\n");
    ASSERT_FALSE(r.status.has_value()) << text.substr(0, 40);
    const std::string prefix = "解析现有 Claude 配置失败（" + settings() + "）：JSON 格式错误：";
    EXPECT_TRUE(r.status.error().message().starts_with(prefix))
        << r.status.error().message().substr(0, 300);
    EXPECT_EQ(r.status.error().message().find("sk-OLD"), std::string::npos)
        << "no text of the file";
    EXPECT_EQ(readText(settings()), text);
    EXPECT_FALSE(exists(settings() + ".tmp"));
    expectSecretOnlyIn(r);
  }
}

TEST_F(TokenTest, OddButValidSettingsKeepTheirMembers) {
  // JSON null counts as an empty object, a non-object "env" is replaced,
  // duplicate keys keep the last.
  writeText(settings(),
            std::string("{\"ok\xEF\xBF\xBD\":\"x\",\"env\":[1],\"d\":1,\"d\":-0.0,\"e\":5e-324}"));
  ASSERT_TRUE(token("glm", "", "t\n").status.has_value());
  EXPECT_EQ(readText(settings()),
            "{\n  \"d\": -0,\n  \"e\": 5e-324,\n  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"t\",\n    \"ANTHROPIC_BASE_URL\": \"" +
                std::string(kGLM) + "\"\n  },\n  \"ok\xEF\xBF\xBD\": \"x\"\n}\n");
  writeText(settings(), "null");
  ASSERT_TRUE(token("glm", "", "t\n").status.has_value());
  EXPECT_TRUE(readText(settings()).starts_with("{\n  \"env\": {\n"));
}

// Settings kept in a dotfiles folder and linked into place stay linked and
// get the token; a link that leads nowhere is refused before anything is written.
TEST_F(TokenTest, LinkedFilesAreWrittenThroughAndStayLinks) {
  testing::TempDir dotfiles;
  const std::string realSettings = dotfiles.file("claude.json"),
                    realAuth = dotfiles.file("codex.json");
  writeText(realSettings, "{\"model\":\"opus\"}");
  writeText(realAuth, "{}");
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(settings())));
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(auth())));
  if (!testing::makeSymlink(realSettings, settings()) || !testing::makeSymlink(realAuth, auth())) {
    GTEST_SKIP() << "no symbolic links here";
  }
  auto r = token("glm", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  r = token("openai", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_TRUE(testing::isSymlink(settings()));
  EXPECT_TRUE(testing::isSymlink(auth()));
  EXPECT_NE(readText(realSettings).find("\"model\": \"opus\""), std::string::npos)
      << readText(realSettings);
  EXPECT_NE(readText(realSettings).find(kToken), std::string::npos);
  EXPECT_EQ(readText(realAuth), std::string("{\n  \"OPENAI_API_KEY\": \"") + kToken + "\"\n}\n");
  EXPECT_EQ(testing::filesUnder(dotfiles.path()).size(), 2u) << "no temporary file left";

  ASSERT_TRUE(platform::removeFile(realSettings));
  r = token("glm", "", std::string(kToken) + "\n");
  ASSERT_FALSE(r.status.has_value());
  EXPECT_NE(r.status.error().message().find("链接"), std::string::npos)
      << r.status.error().message();
  EXPECT_TRUE(testing::isSymlink(settings()));
  EXPECT_FALSE(exists(realSettings));
  EXPECT_EQ(testing::filesUnder(platform::dirName(settings())),
            std::vector<std::string>{settings()});
  expectSecretOnlyIn(r, {auth()});
}

TEST_F(TokenTest, CodexAuthIsReplacedWhole) {
  writeText(auth(), "{\"OPENAI_API_KEY\":\"old\",\"tokens\":{\"id\":\"x\"}}");
  auto r = token("OpenAI", "", std::string(kToken) + "\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_EQ(readText(auth()), std::string("{\n  \"OPENAI_API_KEY\": \"") + kToken + "\"\n}\n");
  EXPECT_EQ(r.out,
            "请粘贴 API Token 并回车：\nCodex 官方配置完成（凭据文件：" + auth() +
                "）。\nChatGPT Plus/Pro 用户也可以不填 Key，装好 Codex 后直接按提示登录。\n");
  EXPECT_FALSE(exists(auth() + ".bak"));
  EXPECT_FALSE(exists(settings())) << "only auth.json is written for openai";
  expectSecretOnlyIn(r, {auth()});
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(platform::dirName(auth()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST_F(TokenTest, FailedWritesLeaveNoTraceOfTheToken) {
  // Each case breaks one step after the token has been read, in a home
  // folder of its own.
  struct Case {
    const char* name;
    const char* provider;
    std::function<void(const std::string& claude, const std::string& codex)> breakIt;
  };
  const Case cases[] = {
      {"settings folder is a file", "glm",
       [](const std::string& claude, const std::string&) { writeText(claude, "not a folder"); }},
      {"codex folder is a file", "openai",
       [](const std::string&, const std::string& codex) { writeText(codex, "not a folder"); }},
      {"temporary file cannot be created", "glm",
       [](const std::string& claude, const std::string&) {
         writeText(platform::joinPath(claude, "settings.json"), "{}");
         ASSERT_TRUE(
             platform::mkdirAll(platform::joinPath({claude, "settings.json.tmp", "inside"})));
       }},
  };
  for (const auto& c : cases) {
    testing::TempDir h;
    testing::EnvGuard g{{"HOME", h.path()}, {"USERPROFILE", h.path()}};
    const std::string claude = platform::joinPath(h.path(), ".claude");
    const std::string codex = platform::joinPath(h.path(), ".codex");
    c.breakIt(claude, codex);
    const std::string settingsFile = platform::joinPath(claude, "settings.json");
    const std::string authFile = platform::joinPath(codex, "auth.json");
    const std::string settingsBefore = readText(settingsFile), authBefore = readText(authFile);

    auto r = token(c.provider, "", std::string(kToken) + "\n");
    ASSERT_FALSE(r.status.has_value()) << c.name;
    EXPECT_EQ(r.out.find(kToken), std::string::npos) << c.name;
    EXPECT_EQ(r.status.error().message().find(kToken), std::string::npos) << c.name;
    for (const std::string& path : testing::filesUnder(h.path())) {
      EXPECT_EQ(readText(path).find(kToken), std::string::npos) << c.name << ": " << path;
    }
    EXPECT_EQ(readText(settingsFile), settingsBefore) << c.name;
    EXPECT_EQ(readText(authFile), authBefore) << c.name;
  }
}

#ifdef _WIN32
TEST_F(TokenTest, SettingsLiveUnderTheUserProfile) {
  testing::EnvGuard g{{"HOME", std::nullopt}};
  auto path = agentfiles::claudeSettingsPath();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, home.path() + "\\.claude\\settings.json");
  auto r = token("glm", "", "t\n");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().message();
  EXPECT_TRUE(exists(home.path() + "\\.claude\\settings.json"));
  EXPECT_NE(r.out.find("配置文件：" + home.path() + "\\.claude\\settings.json\n"),
            std::string::npos);
  ASSERT_TRUE(token("openai", "", "t\n").status.has_value());
  EXPECT_TRUE(exists(home.path() + "\\.codex\\auth.json"));
}
#endif

// The real program with the token on a pipe, as the desktop program runs it.
TEST_F(TokenTest, ConsoleProgramKeepsTheTokenOffItsOutput) {
  platform::Command cmd;
  cmd.program = testing::qorinExe();
  cmd.in = platform::InMode::Data;
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Capture;

  cmd.args = {"token", "other", "--base-url", "https://api.openai.com/v1"};
  cmd.inData = std::string(kToken) + "\n";
  auto st = platform::run(cmd);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(st->code, 1u);
  EXPECT_EQ(st->output, "");
  EXPECT_EQ(
      st->errOutput,
      "错误： 这是 OpenAI 官方地址，不能当中转站用：请返回改选「Codex 官方」并使用它的 API Key\n");

  cmd.args = {"token", "deepseek"};
  st = platform::run(cmd);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->code, 0u) << st->errOutput;
  EXPECT_EQ(st->output,
            "请粘贴 API Token 并回车：\nDeepSeek（深度求索） 配置完成。ANTHROPIC_BASE_URL=" +
                std::string(catalog::addresses::kDeepSeekEndpoint) + "\n配置文件：" + settings() +
                "\n");
  EXPECT_EQ(st->errOutput, "");
  expectSecretOnlyIn({ok(), st->output, 0}, {settings()});
  EXPECT_NE(readText(settings()).find(kToken), std::string::npos);

  cmd.inData = "";
  st = platform::run(cmd);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->code, 1u);
  EXPECT_EQ(st->errOutput, "错误： 用户取消操作\n");
}

}  // namespace
}  // namespace qorin::core
