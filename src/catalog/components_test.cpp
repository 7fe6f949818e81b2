#include "catalog/components.h"

#include <gtest/gtest.h>

#include <set>

#include "base/strings.h"
#include "catalog/providers.h"

namespace qorin::catalog {
namespace {

bool isVersion(std::string_view v) {
  const auto parts = split(v, ".");
  if (parts.size() != 3) return false;
  for (const auto& p : parts) {
    if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return false;
  }
  return true;
}

// What every later step relies on: a key names one component, the display
// name and probe come with it, and each installer has what it needs to run.
TEST(Components, TableInvariants) {
  std::set<std::string_view> keys;
  for (const auto& c : components()) {
    SCOPED_TRACE(std::string(c.key));
    EXPECT_TRUE(keys.insert(c.key).second) << "duplicate key";
    EXPECT_FALSE(c.key.empty());
    EXPECT_EQ(toLower(c.key), c.key) << "keys are looked up lower-cased";
    EXPECT_FALSE(c.name.empty()) << "every component (and so every probe) has a display name";
    EXPECT_EQ(findComponent(c.key), &c);
    EXPECT_EQ(componentName(c.key), c.name);
    EXPECT_EQ(probeCommand(c.key), c.probe);
    EXPECT_EQ(minVersion(c.key), c.minVersion);
    if (!c.minVersion.empty()) {
      EXPECT_TRUE(isVersion(c.minVersion)) << c.minVersion;
      EXPECT_FALSE(c.probe.empty()) << "a minimum needs a program to ask";
    }
    switch (c.installer) {
      case Installer::Winget:
        EXPECT_FALSE(c.package.empty()) << "winget needs an id";
        EXPECT_EQ(c.package.find(' '), std::string_view::npos);
        for (auto a : c.extraArgs) EXPECT_FALSE(a.empty());
        break;
      case Installer::NPM:
        EXPECT_FALSE(c.package.empty()) << "npm needs a package";
        EXPECT_TRUE(c.extraArgs.empty());
        break;
      case Installer::Flutter:
      case Installer::None:
        EXPECT_TRUE(c.package.empty());
        EXPECT_TRUE(c.extraArgs.empty());
        EXPECT_FALSE(c.listed) << "the install command cannot install it";
        break;
    }
  }
  for (const char* unknown : {"Node", " node", "", "nodejs"}) {
    EXPECT_EQ(findComponent(unknown), nullptr) << unknown;
    EXPECT_EQ(componentName(unknown), "") << unknown;
    EXPECT_EQ(probeCommand(unknown), "") << unknown;
    EXPECT_EQ(minVersion(unknown), "") << unknown;
  }
  // What the probes depend on: Node.js through npm, Rust through cargo.
  EXPECT_EQ(probeCommand("node"), "npm");
  EXPECT_EQ(probeCommand("rust"), "cargo");
  EXPECT_EQ(minVersion("node"), "18.0.0");
  EXPECT_EQ(minVersion("go"), "1.20.0");
  EXPECT_EQ(minVersion("git"), "");
  EXPECT_EQ(probeCommand("python"), "");
  EXPECT_EQ(componentName("vs-buildtools"), "MSVC 构建工具");
  EXPECT_EQ(componentName("wechat-devtools"), "微信开发者工具");
  EXPECT_EQ(componentName("node"), "Node.js");
}

TEST(Components, InstallableListNamesOnlyInstallableKeys) {
  const auto listed = split(installableList(), "/");
  ASSERT_FALSE(listed.empty());
  for (const auto& key : listed) {
    const Component* c = findComponent(key);
    ASSERT_NE(c, nullptr) << key;
    EXPECT_TRUE(c->installer == Installer::Winget || c->installer == Installer::NPM) << key;
  }
}

// Every direction installs known components, each once, ending with the
// agent and then the editor.
TEST(Presets, EveryTargetIsAKnownInstallableComponent) {
  const auto keys = presetKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    const Preset p = presetByKey(key);
    EXPECT_FALSE(p.Name.empty());
    EXPECT_FALSE(p.Note.empty());
    std::set<std::string> seen;
    for (const auto& t : p.Targets) {
      const Component* c = findComponent(t);
      ASSERT_NE(c, nullptr) << t;
      EXPECT_NE(c->installer, Installer::None) << t;
      EXPECT_TRUE(seen.insert(t).second) << "twice: " << t;
    }
    ASSERT_GE(p.Targets.size(), 2u);
    EXPECT_EQ(p.Targets[p.Targets.size() - 2], "claude");
    EXPECT_EQ(p.Targets.back(), "vscode");
    EXPECT_TRUE(PresetInfo(key).found);
  }
}

TEST(Presets, LookupIsTrimmedAndCaseInsensitive) {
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
    EXPECT_TRUE(presetByKey(bad).Targets.empty());
  }
  EXPECT_TRUE(presetByKey("WEB").Targets.empty()) << "presetByKey is exact";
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
}  // namespace qorin::catalog

namespace qorin::catalog {
namespace {

// What the mirror route relies on in every pinned row: a full lower-case
// SHA-256, the same official file at every site, the mirrors before the
// publisher, and an https address for each.
TEST(Components, PinnedRows) {
  std::vector<std::string_view> pinnedKeys;
  for (const auto& c : components()) {
    if (c.pinned == nullptr) continue;
    SCOPED_TRACE(std::string(c.key));
    pinnedKeys.push_back(c.key);
    const PinnedRelease& p = *c.pinned;
    EXPECT_EQ(c.installer, Installer::Winget) << "winget stays the fallback";
    EXPECT_EQ(p.sha256.size(), 64u);
    EXPECT_EQ(p.sha256.find_first_not_of("0123456789abcdef"), std::string_view::npos);
    EXPECT_TRUE(isVersion(p.version)) << p.version;
    EXPECT_NE(p.file.find(p.version), std::string_view::npos) << p.file;
    EXPECT_EQ(p.file.ends_with(".msi"), p.kind == PinnedKind::WindowsInstallerPackage);
    EXPECT_TRUE(p.downloadPage.starts_with("https://"));
    ASSERT_GE(p.paths.size(), 2u);
    EXPECT_EQ(p.paths.back().site, Site::Publisher) << "the publisher is the last resort";
    for (size_t i = 0; i + 1 < p.paths.size(); ++i) EXPECT_NE(p.paths[i].site, Site::Publisher);
    for (const auto& at : p.paths) {
      const std::string url = sourceURL(p, at);
      EXPECT_TRUE(url.starts_with("https://")) << url;
      EXPECT_TRUE(url.ends_with("/" + std::string(p.file))) << url;
      EXPECT_EQ(url.find("//", 8), std::string::npos) << url;
      // Every site keeps a release in a folder named after it: a folder left
      // at the old version would serve nothing, or the old file.
      const std::string_view folder = at.path.substr(0, at.path.size() - p.file.size());
      EXPECT_NE(folder.find(p.version), std::string_view::npos) << at.path;
    }
  }
  EXPECT_EQ(pinnedKeys, (std::vector<std::string_view>{"node", "python", "git"}));
  EXPECT_EQ(findComponent("git")->pinned->kind, PinnedKind::PortableGit);
  EXPECT_TRUE(findComponent("git")->pinned->file.starts_with("PortableGit-"))
      << "MinGit has no bash.exe, which Claude Code needs";
}

// When the mirrors fail, winget installs Python's pinned line, not whatever
// line the package manager calls current: the install folder is named after
// the minor version. (Node.js keeps winget's LTS package.)
TEST(Components, WingetFallbackInstallsThePinnedLine) {
  const auto line = [](std::string_view key, size_t parts) {
    const auto v = split(findComponent(key)->pinned->version, ".");
    std::string out;
    for (size_t i = 0; i < parts && i < v.size(); ++i) out += (i ? "." : "") + v[i];
    return out;
  };
  EXPECT_EQ(findComponent("python")->package, "Python.Python." + line("python", 2));
}

// A mirror's download is bounded: by the pinned size where the publisher
// lists one, else by the row's own limit, which leaves room above the size
// it had when it was pinned.
TEST(Components, EveryPinnedDownloadIsBounded) {
  for (const auto& c : components()) {
    if (c.pinned == nullptr) continue;
    SCOPED_TRACE(std::string(c.key));
    const PinnedRelease& p = *c.pinned;
    EXPECT_TRUE(p.size > 0 || p.maxBytes > 0) << "neither a size nor a byte limit";
    EXPECT_GE(p.size, 0);
    EXPECT_GE(p.maxBytes, 0);
    if (p.size > 0 && p.maxBytes > 0) {
      EXPECT_GE(p.maxBytes, p.size) << "a limit below the size";
    }
  }
}

}  // namespace
}  // namespace qorin::catalog
