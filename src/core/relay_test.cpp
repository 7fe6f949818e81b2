#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "base/url.h"
#include "catalog/addresses.h"
#include "core/relay.h"
#include "catalog/providers.h"

namespace qorin::core {
namespace {

constexpr char kGLM[] = "https://open.bigmodel.cn/api/anthropic";
constexpr char kOpenAIRefusal[] =
    "这是 OpenAI 官方地址，不能当中转站用：请返回改选「Codex 官方」并使用它的 API Key";

TEST(Relay, FixBaseURL) {
  struct Case {
    const char* in;
    std::string url;
    const char* name;
    bool wrong;
  };
  const Case cases[] = {
      // Official endpoints in another spelling are replaced without notice.
      {"https://open.bigmodel.cn/api/anthropic", kGLM, "GLM（智谱）", false},
      {"https://open.bigmodel.cn/api/anthropic///", kGLM, "GLM（智谱）", false},
      {" HTTPS://OPEN.bigmodel.cn/api/Anthropic ", kGLM, "GLM（智谱）", false},
      {"https://user:pw@open.bigmodel.cn/api/anthropic?x=1#f", kGLM, "GLM（智谱）", false},
      // Official host, wrong endpoint.
      {"https://open.bigmodel.cn/api/paas/v4", kGLM, "GLM（智谱）", true},
      {"http://open.bigmodel.cn/api/anthropic", kGLM, "GLM（智谱）", true},
      {"https://open.bigmodel.cn:8443/api/anthropic", kGLM, "GLM（智谱）", true},
      {"https://bigmodel.cn/", kGLM, "GLM（智谱）", true},
      {"https://platform.deepseek.com/", "https://api.deepseek.com/anthropic",
       "DeepSeek（深度求索）", true},
      {"https://deepseek.com/anthropic", "https://api.deepseek.com/anthropic",
       "DeepSeek（深度求索）", true},
      {"https://www.deepseek.com", "https://api.deepseek.com/anthropic", "DeepSeek（深度求索）",
       true},
      {"https://api.moonshot.cn/v1", "https://api.moonshot.cn/anthropic", "Kimi（月之暗面）", true},
      {"https://moonshot.cn", "https://api.moonshot.cn/anthropic", "Kimi（月之暗面）", true},
      {"https://api.anthropic.com/", "https://api.anthropic.com", "Claude 官方", false},
      {"https://api.anthropic.com/v1/messages", "https://api.anthropic.com", "Claude 官方", true},
      // Not an official host: unchanged, byte for byte.
      {"https://relay.example/api/anthropic/", "https://relay.example/api/anthropic/", "", false},
      {"https://open.bigmodel.cn.relay.example/x", "https://open.bigmodel.cn.relay.example/x", "",
       false},
      {"https://api.open.bigmodel.cn/api/anthropic", "https://api.open.bigmodel.cn/api/anthropic",
       "", false},
      {"https://console.anthropic.com", "https://console.anthropic.com", "", false},
      {"relay.example/api", "relay.example/api", "", false},
      {"", "", "", false},
      {"http://[::1", "http://[::1", "", false},
  };
  for (const auto& c : cases) {
    auto r = fixBaseURL(c.in);
    ASSERT_TRUE(r.has_value()) << c.in;
    EXPECT_EQ(r->url, c.url) << c.in;
    EXPECT_EQ(r->name, c.name) << c.in;
    EXPECT_EQ(r->wrong, c.wrong) << c.in;
  }
}

TEST(Relay, OpenAIHostsAreRefused) {
  for (const char* in :
       {"https://api.openai.com/v1", "https://API.OpenAI.com", "http://platform.openai.com/x",
        "https://openai.com:443/", " https://openai.com "}) {
    auto r = fixBaseURL(in);
    ASSERT_FALSE(r.has_value()) << in;
    EXPECT_EQ(r.error().message(), kOpenAIRefusal);
  }
  // Other hosts of that domain are not on the list.
  EXPECT_TRUE(fixBaseURL("https://chat.openai.com").has_value());
}

TEST(Relay, NormalizeEndpoint) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"https://Open.BigModel.cn/API/anthropic/", "https://open.bigmodel.cn/api/anthropic"},
      {"  https://h.example:8080/p//  ", "https://h.example:8080/p"},
      {"https://u:p@h.example/p?q=1#f", "https://h.example/p"},
      {"HTTP://H.EXAMPLE", "http://h.example"},
      {"No-Host/Path//", "no-host/path"},
      {"http://[::1", "http://[::1"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeEndpoint(c.in), c.out) << c.in;
}

// The correction tables and the provider catalogue must name the same
// endpoints: the corrected address is the catalogue's, and its own host must
// be recognised as official.
TEST(Relay, HostTablesAgreeWithTheCatalogue) {
  struct Row {
    const char* provider;
    std::span<const char* const> hosts;
  };
  const Row rows[] = {{"glm", catalog::addresses::kGLMHosts},
                      {"deepseek", catalog::addresses::kDeepSeekHosts},
                      {"kimi", catalog::addresses::kKimiHosts},
                      {"anthropic", catalog::addresses::kAnthropicHosts}};
  for (const auto& row : rows) {
    const std::string endpoint = catalog::ProviderInfo(row.provider).provider.BaseURL;
    auto u = url::parse(endpoint);
    ASSERT_TRUE(u.has_value()) << endpoint;
    EXPECT_EQ(u->scheme, "https");
    EXPECT_NE(std::find(row.hosts.begin(), row.hosts.end(), u->hostname()), row.hosts.end())
        << endpoint;
    for (const char* h : row.hosts) {
      auto r = fixBaseURL(std::string("https://") + h + "/");
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->url, endpoint) << h;
    }
  }
  EXPECT_EQ(catalog::ProviderInfo("anthropic").provider.BaseURL,
            std::string("https://") + catalog::addresses::kAnthropicAPIHost);
}

TEST(DropVersionSuffix, OnlyAFinalV1PathElement) {
  struct Case {
    const char* in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"https://relay.example.com/v1", "https://relay.example.com"},
      {"https://relay.example.com/v1/", "https://relay.example.com"},
      {"https://relay.example.com/api/V1", "https://relay.example.com/api"},
      {"http://127.0.0.1:8080/proxy/v1/", "http://127.0.0.1:8080/proxy"},
      {"https://relay.example.com/api/anthropic", std::nullopt},
      {"https://relay.example.com/v1/messages", std::nullopt},
      {"https://relay.example.com/xv1", std::nullopt},
      {"https://relay.example.com/v11", std::nullopt},
      {"https://v1", std::nullopt},
      {"https://relay.example.com/?p=/v1", std::nullopt},
      {"https://relay.example.com/v1#/v1", std::nullopt},
      {"https://relay.example.com", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dropVersionSuffix(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace qorin::core
