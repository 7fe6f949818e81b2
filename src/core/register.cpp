// qorin register PROVIDER: prints and opens the provider's sign-up page,
// preferring an invitation link from the remote configuration.
#include <fmt/format.h>

#include "backend/backend.h"
#include "base/strings.h"
#include "base/url.h"
#include "core/app.h"
#include "catalog/providers.h"
#include "platform/url_opener.h"

namespace qorin::core {

namespace {

bool isWebAddress(std::string_view address) {
  auto u = url::parse(address);
  if (!u) return false;
  std::string scheme = asciiLower(u->scheme);
  return scheme == "http" || scheme == "https";
}

// Hands the address to the system's handler for web addresses. The address
// is one argument of its own, never part of command text.
Status openInBrowser(Host& host, const std::string& address) {
  auto opener = platform::urlOpener(address);
  auto program = host.lookPath(opener.program);
  if (!program) return fail(program.error());
  platform::Command cmd;
  cmd.program = *program;
  cmd.args = std::move(opener.args);
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  cmd.noWindow = true;
  return host.startDetached(cmd);
}

}  // namespace

Status App::Register(std::string_view provider, Writer& out) {
  const std::string key = toLower(trimSpace(provider));
  catalog::ProviderLookup found = catalog::ProviderInfo(key);
  if (!found.found)
    return fail(fmt::format("未知服务 {}（glm/kimi/deepseek/anthropic/openai）", quote(provider)));
  const catalog::Provider& p = found.provider;
  std::string address = p.SignupURL;
  if (auto cfg = backend::FetchConfig()) {
    if (auto it = cfg->Invites.find(key);
        it != cfg->Invites.end() && !it->second.empty() && isWebAddress(it->second)) {
      address = it->second;
    }
  }
  if (auto s = out.write(fmt::format("{} 注册页面：{}\n", p.Name, address)); !s) return s;
  // The relay entry has no sign-up page of its own; there is nothing to open.
  if (!address.empty()) {
    if (!openInBrowser(host(), address)) {
      if (auto s = out.write("无法自动打开浏览器，请手动访问上面的地址。\n"); !s) return s;
    }
  }
  if (auto s = out.write("注册并创建 API Token 后，回到本工具完成配置。\n"); !s) return s;
  if (!p.TokenURL.empty()) {
    if (auto s = out.write(fmt::format("Token 管理页面：{}\n", p.TokenURL)); !s) return s;
  }
  return ok();
}

}  // namespace qorin::core
