#include <array>
#include <span>

#include "base/strings.h"
#include "base/url.h"
#include "catalog/addresses.h"
#include "core/relay.h"
#include "catalog/providers.h"

namespace qorin::core {

namespace {

struct OfficialRow {
  std::span<const char* const> hosts;
  const char* name;
  const char* provider;  // whose catalogue endpoint replaces the address
};

// Searched in this order, hosts compared whole: a sub-domain that is not
// listed may well be a relay of its own.
const std::array<OfficialRow, 4> kOfficialRows{{
    {catalog::addresses::kGLMHosts, "GLM（智谱）", "glm"},
    {catalog::addresses::kDeepSeekHosts, "DeepSeek（深度求索）", "deepseek"},
    {catalog::addresses::kKimiHosts, "Kimi（月之暗面）", "kimi"},
    {catalog::addresses::kAnthropicHosts, "Claude 官方", "anthropic"},
}};

std::string trimRightSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string normalizeEndpoint(std::string_view raw) {
  auto u = url::parse(trimSpace(raw));
  if (!u || u->host.empty()) return toLower(trimRightSlashes(raw));
  return toLower(u->scheme + "://" + u->host + trimRightSlashes(u->path));
}

Result<FixedURL> fixBaseURL(std::string_view raw) {
  FixedURL unchanged{std::string(raw), "", false};
  auto u = url::parse(trimSpace(raw));
  if (!u || u->hostname().empty()) return unchanged;
  const std::string host = toLower(u->hostname());
  for (const char* h : catalog::addresses::kOpenAIHosts) {
    if (host == h) {
      return fail(
          "这是 OpenAI 官方地址，不能当中转站用：请返回改选「Codex 官方」并使用它的 API Key");
    }
  }
  for (const auto& row : kOfficialRows) {
    for (const char* h : row.hosts) {
      if (host != h) continue;
      const std::string endpoint = catalog::ProviderInfo(row.provider).provider.BaseURL;
      return FixedURL{endpoint, row.name, normalizeEndpoint(raw) != normalizeEndpoint(endpoint)};
    }
  }
  return unchanged;
}

}  // namespace qorin::core
