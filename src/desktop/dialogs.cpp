#include "desktop/dialogs.h"

#include "base/url.h"

namespace qorin::desktop {

int radioForProvider(std::string_view key) {
  if (key == "kimi") return kRadioKimi;
  if (key == "deepseek") return kRadioDeepSeek;
  if (key == "anthropic") return kRadioAnthropic;
  if (key == "openai") return kRadioOpenAI;
  if (key == "other") return kRadioOther;
  return kRadioGLM;
}

std::string providerFromChecks(const std::function<bool(int radioId)>& isChecked) {
  static constexpr struct {
    int id;
    const char* key;
  } kOrder[] = {{kRadioOther, "other"},
                {kRadioKimi, "kimi"},
                {kRadioDeepSeek, "deepseek"},
                {kRadioAnthropic, "anthropic"},
                {kRadioOpenAI, "openai"}};
  for (const auto& r : kOrder) {
    if (isChecked(r.id)) return r.key;
  }
  return "glm";
}

std::vector<std::string> tokenArgs(std::string_view provider, std::string_view relayAddress) {
  std::vector<std::string> args{"token", std::string(provider)};
  if (!relayAddress.empty()) {
    args.emplace_back("--base-url");
    args.emplace_back(relayAddress);
  }
  return args;
}

std::vector<std::string> checkArgs(std::string_view provider) {
  return {"check", provider == "openai" ? "codex" : "claude"};
}

std::optional<std::string> relayAddressWarning(std::string_view address) {
  if (address.empty()) return "请先填写中转站的接口地址。";
  if (!url::isHTTPURL(address)) {
    return "接口地址无效：请填写以 https:// 或 http:// 开头的完整地址（例如 "
           "https://example.com/api/anthropic）。"
           "API Token 请粘贴到下方的 Token 框中。";
  }
  return std::nullopt;
}

std::optional<AdvancedCommand> advancedCommand(int id) {
  static const std::vector<AdvancedCommand> kTable = {
      {4101, true, {"preset", "base", "--yes"}},
      {4102, true, {"preset", "web", "--yes"}},
      {4103, true, {"preset", "app", "--yes"}},
      {4104, true, {"preset", "pc", "--yes"}},
      {4105, true, {"preset", "weapp", "--yes"}},
      {2101, true, {"doctor"}},
      {2102, false, {"install", "node", "--yes"}},
      {2103, false, {"install", "python", "--yes"}},
      {2104, false, {"install", "codex", "--yes"}},
      {2110, false, {"install", "claude", "--yes"}},
      {2105, false, {"register", "kimi"}},
      {2106, false, {"launch", "codex", "--project", "."}},
      {2107, false, {"register", "deepseek"}},
      {2108, false, {"register", "anthropic"}},
      {2109, false, {"register", "openai"}},
      {kAdvancedDocs, false, {"docs"}},
      {kAdvancedCheckClaude, false, {"check", "claude"}},
      {kAdvancedCheckCodex, false, {"check", "codex"}},
      {kAdvancedSourcesApply, true, {"sources", "apply"}},
  };
  for (const auto& c : kTable) {
    if (c.id == id) return c;
  }
  return std::nullopt;
}

}  // namespace qorin::desktop
