#include "core/conflicts.h"

#include <fmt/format.h>

#include "catalog/markers.h"
#include "agentfiles/claude_settings.h"
#include "agentfiles/claude_state.h"
#include "agentfiles/codex_auth.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::core {

namespace {

namespace m = catalog::markers;

// We never delete the user's variables ourselves: this says how.
std::string howToRemove(std::string_view name) {
  return "如不需要，请在 Windows 设置中搜索“编辑账户的环境变量”（系统变量则为“编辑系统环境变量”）删除 " +
         std::string(name) + "，然后重启本工具。";
}

std::string settingString(const json::Value& obj, const std::string& name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What a variable of the environment does when the settings file lacks it,
// as measured with Claude Code: the file's "env" replaces the environment's
// value of the same name, every other name is used as it is.
std::string claudeEffect(std::string_view name) {
  if (name == "ANTHROPIC_BASE_URL") return "请求会发往这个地址，而不是你配置的服务，连同你的 Token";
  return "请求会同时带上它，服务可能用它而不是你配置的 Token";
}

}  // namespace

std::vector<std::string> conflictHints(std::string_view tool, const AgentSettings& s,
                                       const EnvValue& env) {
  std::vector<std::string> hints;
  auto hint = [&](const std::string& text) { hints.push_back(std::string(m::kHint) + " " + text); };
  if (tool == "claude") {
    const bool tokenInFile = !settingString(s.env, "ANTHROPIC_AUTH_TOKEN").empty() ||
                             !settingString(s.env, "ANTHROPIC_API_KEY").empty();
    for (const char* name : {"ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY"}) {
      const std::string inEnv = env(name);
      if (inEnv.empty()) continue;
      const std::string inFile = settingString(s.env, name);
      if (inFile == inEnv) continue;
      if (!inFile.empty()) {
        hint(
            fmt::format(
                "环境变量 {} 与 settings.json 中的不同；Claude Code 使用 settings.json 中的值，环境变量不起作用。",
                name) +
            howToRemove(name));
      } else if (tokenInFile) {
        hint(fmt::format("环境变量 {} 已设置而 settings.json 中没有：Claude Code 会使用它，{}。",
                         name, claudeEffect(name)) +
             howToRemove(name));
      }
    }
    if (s.apiKeyHelper && tokenInFile) {
      hint(
          "settings.json 中设置了 apiKeyHelper：Claude Code 会把它给出的 Key 与你配置的 Token 一起发送。如不需要，请从 settings.json 中删除 apiKeyHelper。");
    }
    if (s.storedLogin && tokenInFile) {
      hint(
          "Claude Code 里还保存着账号登录，与配置的 Token 同时存在。只用 Token 时，可在 Claude Code 中输入 /logout 退出账号登录。");
    }
  } else if (tool == "codex") {
    const std::string inEnv = env("OPENAI_API_KEY");
    const std::string inFile = settingString(s.env, "OPENAI_API_KEY");
    if (!inEnv.empty() && !inFile.empty() && inEnv != inFile) {
      hint("环境变量 OPENAI_API_KEY 与 auth.json 中的 Key 不同，Codex 可能用错 Key。" +
           howToRemove("OPENAI_API_KEY"));
    }
  }
  return hints;
}

AgentSettings readAgentSettings(std::string_view tool) {
  AgentSettings s;
  auto readObject = [](const Result<std::string>& path) -> json::Value {
    if (!path) return json::Value::object();
    auto text = platform::readFile(*path);
    if (!text) return json::Value::object();
    auto doc = json::parse(*text);
    // Copying a member out recurses once per level of it.
    return doc && doc->is_object() && json::withinDepth(*doc) ? std::move(*doc)
                                                              : json::Value::object();
  };
  if (tool == "claude") {
    const json::Value settings = readObject(agentfiles::claudeSettingsPath());
    if (auto it = settings.find("env"); it != settings.end() && it->is_object()) s.env = *it;
    s.apiKeyHelper = !settingString(settings, "apiKeyHelper").empty();
    auto dir = agentfiles::claudeConfigDir();
    const json::Value state = readObject(agentfiles::claudeStatePath());
    s.storedLogin = (dir && platform::stat(platform::joinPath(*dir, ".credentials.json"))) ||
                    state.contains("oauthAccount");
  } else if (tool == "codex") {
    auto home = agentfiles::codexHome();
    if (home) s.env = readObject(platform::joinPath(*home, "auth.json"));
  }
  return s;
}

std::vector<std::string> conflictHints(std::string_view tool) {
  return conflictHints(tool, readAgentSettings(tool),
                       [](std::string_view name) { return platform::getEnvOr(name); });
}

}  // namespace qorin::core
