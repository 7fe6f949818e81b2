#include "core/catalog.h"

#include <gtest/gtest.h>

#include "core/providers.h"
#include "base/strings.h"

namespace qorin::core {
namespace {

TEST(Catalog, PresetLookupIsTrimmedAndCaseInsensitive) {
  auto web = PresetInfo(" WEB ");
  ASSERT_TRUE(web.found);
  EXPECT_EQ(web.preset.Name, "网站开发环境");
  EXPECT_EQ(web.preset.Note, "前端 Node.js + 后台 Go + MySQL + VS Code");
  EXPECT_EQ(web.preset.Targets,
            (std::vector<std::string>{"node", "go", "mysql", "claude", "vscode"}));
  for (const char* bad : {"mobile", "", "we b"}) {
    auto r = PresetInfo(bad);
    EXPECT_FALSE(r.found) << bad;
    EXPECT_EQ(r.preset.Name, "");
    EXPECT_TRUE(r.preset.Targets.empty());
  }
  // Every direction ends with claude, then vscode.
  for (const char* key : {"base", "web", "app", "pc", "weapp"}) {
    auto t = presetByKey(key).Targets;
    ASSERT_GE(t.size(), 2u) << key;
    EXPECT_EQ(t[t.size() - 2], "claude");
    EXPECT_EQ(t.back(), "vscode");
  }
}

TEST(Catalog, ComponentProbeAndMinimumTables) {
  EXPECT_EQ(componentName("vs-buildtools"), "MSVC 构建工具");
  EXPECT_EQ(componentName("wechat-devtools"), "微信开发者工具");
  EXPECT_EQ(componentName("node"), "Node.js");
  EXPECT_EQ(componentName("Node"), "");
  EXPECT_EQ(probeCommand("node"), "npm");
  EXPECT_EQ(probeCommand("rust"), "cargo");
  EXPECT_EQ(probeCommand("python"), "");
  EXPECT_EQ(minVersion("node"), "18.0.0");
  EXPECT_EQ(minVersion("go"), "1.20.0");
  EXPECT_EQ(minVersion("git"), "");
}

TEST(Providers, LookupAndEntries) {
  auto ds = ProviderInfo("  DeepSeek\t");
  ASSERT_TRUE(ds.found);
  EXPECT_EQ(ds.provider.Name, "DeepSeek（深度求索）");
  for (const char* bad : {"", "claude"}) {
    auto r = ProviderInfo(bad);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.provider.Name + r.provider.SignupURL + r.provider.BaseURL + r.provider.TokenURL +
                  r.provider.TokenTip,
              "");
  }
  auto other = ProviderInfo("other");
  EXPECT_TRUE(other.found);
  EXPECT_EQ(other.provider.SignupURL + other.provider.BaseURL + other.provider.TokenURL, "");
  auto openai = ProviderInfo("openai");
  EXPECT_EQ(openai.provider.BaseURL, "");
  EXPECT_FALSE(openai.provider.SignupURL.empty());
  EXPECT_FALSE(openai.provider.TokenURL.empty());
  EXPECT_TRUE(ProviderInfo("glm").provider.BaseURL.ends_with("/api/anthropic"));
  EXPECT_TRUE(ProviderInfo("kimi").provider.BaseURL.ends_with("/anthropic"));
  for (const char* key : {"glm", "kimi", "deepseek", "anthropic", "openai", "other"}) {
    const auto p = ProviderInfo(key).provider;
    EXPECT_EQ(split(p.TokenTip, "\r\n").size(), 3u) << key;
    EXPECT_TRUE(p.TokenTip.starts_with("①")) << key;
    for (const auto& u : {p.SignupURL, p.BaseURL, p.TokenURL}) {
      EXPECT_TRUE(u.empty() || u.starts_with("https://")) << key << " " << u;
    }
  }
  EXPECT_EQ(ProviderInfo("anthropic").provider.BaseURL.back(), 'm');  // no path, no trailing slash
}

}  // namespace
}  // namespace qorin::core
