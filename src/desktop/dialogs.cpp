#include "desktop/dialogs.h"

#include "base/url.h"

namespace qorin::desktop {

std::vector<const Control*> providerRadios() {
  std::vector<const Control*> radios;
  for (const Control& c : tokenLayout().controls) {
    if (c.action.kind == ActionKind::Provider) radios.push_back(&c);
  }
  return radios;
}

int radioForProvider(std::string_view key) {
  const auto radios = providerRadios();
  for (const Control* r : radios) {
    if (r->action.providerKey == key) return r->id;
  }
  return radios.front()->id;
}

std::string providerFromChecks(const std::function<bool(int radioId)>& isChecked) {
  const auto radios = providerRadios();
  const int relay = radioForProvider(kRelayProvider);
  if (isChecked(relay)) return std::string(kRelayProvider);
  for (const Control* r : radios) {
    if (r != radios.front() && r->id != relay && isChecked(r->id)) return r->action.providerKey;
  }
  return radios.front()->action.providerKey;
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
    return "接口地址无效：请填写以 https:// 或 http:// 开头的完整地址（例如 https://example.com/api/anthropic）。API Token 请粘贴到下方的 Token 框中。";
  }
  return std::nullopt;
}

std::optional<AdvancedCommand> advancedCommand(int id) {
  const Control* c = id ? findControl(advancedLayout(), id) : nullptr;
  if (!c) return std::nullopt;
  switch (c->action.kind) {
    case ActionKind::Task:
    case ActionKind::TaskInFolder:
    case ActionKind::LaunchRecent:
      return AdvancedCommand{id, c->action.clearsPane, c->action.args};
    default:
      return std::nullopt;
  }
}

}  // namespace qorin::desktop
