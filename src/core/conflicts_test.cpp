#include "core/conflicts.h"

#include <gtest/gtest.h>

#include <map>

namespace qorin::core {
namespace {

constexpr char kRemove[] =
    "如不需要，请在 Windows 设置中搜索“编辑账户的环境变量”（系统变量则为“编辑系统环境变量”）删除 ";

// Environment × settings file × the agent's own login, with what Claude Code
// was seen to do: the file's "env" wins for a name it holds, any other
// variable of the environment is used as well.
TEST(Conflicts, ClaudeCodeTable) {
  const std::string relay =
      R"({"ANTHROPIC_BASE_URL":"https://relay.test","ANTHROPIC_AUTH_TOKEN":"ours-1234"})";
  const std::string official = R"({"ANTHROPIC_API_KEY":"ours-1234"})";
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    std::string settingsEnv;
    bool helper, login;
    std::vector<std::string> starts;  // each hint's beginning, in order
  } cases[] = {
      {"nothing set anywhere", {}, "{}", false, false, {}},
      {"only our settings", {}, relay, false, false, {}},
      {"same value in both places",
       {{"ANTHROPIC_AUTH_TOKEN", "ours-1234"}},
       relay,
       false,
       false,
       {}},
      {"a different token of the same name loses to the file",
       {{"ANTHROPIC_AUTH_TOKEN", "tutorial-9"}},
       relay,
       false,
       false,
       {"[提示] 环境变量 ANTHROPIC_AUTH_TOKEN 与 settings.json 中的不同；Claude Code 使用 settings.json 中的值"}},
      {"a key of the other kind is sent along",
       {{"ANTHROPIC_API_KEY", "tutorial-9"}},
       relay,
       false,
       false,
       {"[提示] 环境变量 ANTHROPIC_API_KEY 已设置而 settings.json 中没有：Claude Code 会使用它，请求会同时带上它"}},
      {"an address of the environment takes the official key elsewhere",
       {{"ANTHROPIC_BASE_URL", "https://tutorial.test"}, {"ANTHROPIC_AUTH_TOKEN", "tutorial-9"}},
       official,
       false,
       false,
       {"[提示] 环境变量 ANTHROPIC_BASE_URL 已设置而 settings.json 中没有：Claude Code 会使用它，请求会发往这个地址",
        "[提示] 环境变量 ANTHROPIC_AUTH_TOKEN 已设置而 settings.json 中没有"}},
      {"variables without any token of ours are no conflict",
       {{"ANTHROPIC_API_KEY", "tutorial-9"}},
       "{}",
       true,
       true,
       {}},
      {"key helper and stored login beside our token",
       {},
       relay,
       true,
       true,
       {"[提示] settings.json 中设置了 apiKeyHelper", "[提示] Claude Code 里还保存着账号登录"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentSettings s;
    s.env = json::Value::parse(c.settingsEnv);
    s.apiKeyHelper = c.helper;
    s.storedLogin = c.login;
    auto env = [&](std::string_view n) {
      auto it = c.env.find(std::string(n));
      return it == c.env.end() ? std::string() : it->second;
    };
    auto hints = conflictHints("claude", s, env);
    ASSERT_EQ(hints.size(), c.starts.size());
    for (size_t i = 0; i < hints.size(); ++i) {
      EXPECT_TRUE(hints[i].starts_with(c.starts[i])) << hints[i];
      for (const auto& [name, value] : c.env)
        EXPECT_EQ(hints[i].find(value), std::string::npos) << "a value is never shown";
      EXPECT_EQ(hints[i].find("ours-1234"), std::string::npos);
    }
    for (const auto& h : hints) {
      if (h.find("环境变量 ") != std::string::npos) {
        EXPECT_NE(h.find(kRemove), std::string::npos) << "says how to remove it: " << h;
      }
    }
  }
}

TEST(Conflicts, CodexKeyInTheEnvironment) {
  AgentSettings s;
  s.env = json::Value::parse(R"({"OPENAI_API_KEY":"ours-5678"})");
  auto env = [](std::string_view n) {
    return n == "OPENAI_API_KEY" ? std::string("tutorial-5678") : std::string();
  };
  auto hints = conflictHints("codex", s, env);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_TRUE(hints[0].starts_with("[提示] 环境变量 OPENAI_API_KEY 与 auth.json 中的 Key 不同"));
  EXPECT_EQ(hints[0].find("5678"), std::string::npos);
  s.env = json::Value::object();
  EXPECT_TRUE(conflictHints("codex", s, env).empty());
}

}  // namespace
}  // namespace qorin::core
