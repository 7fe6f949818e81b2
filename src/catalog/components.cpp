#include "catalog/components.h"

#include <array>
#include <utility>

#include "base/strings.h"

namespace qorin::catalog {

namespace {

constexpr std::string_view kUserScope[] = {"--scope", "user"};
// One argument: winget hands it whole to the Visual Studio installer.
constexpr std::string_view kBuildToolsOverride[] = {
    "--override",
    "--quiet --wait --norestart --add Microsoft.VisualStudio.Workload.VCTools "
    "--includeRecommended"};

// Node.js is probed through npm (what the agents' installs need), Rust through
// cargo. The Build Tools are installable but left out of the printed list.
constexpr Component kComponents[] = {
    {"node", "Node.js", "npm", "18.0.0", Installer::Winget, "OpenJS.NodeJS.LTS", {}, true},
    {"python", "Python", "", "", Installer::Winget, "Python.Python.3.12", {}, true},
    {"git", "Git", "git", "", Installer::Winget, "Git.Git", {}, true},
    {"go", "Go", "go", "1.20.0", Installer::Winget, "GoLang.Go", {}, true},
    {"mysql", "MySQL", "mysql", "", Installer::Winget, "Oracle.MySQL", {}, true},
    {"rust", "Rust", "cargo", "", Installer::Winget, "Rustlang.Rustup", {}, true},
    {"vs-buildtools", "MSVC 构建工具", "", "", Installer::Winget,
     "Microsoft.VisualStudio.2022.BuildTools", kBuildToolsOverride, false},
    {"wechat-devtools",
     "微信开发者工具",
     "",
     "",
     Installer::Winget,
     "Tencent.WeixinDevTools",
     {},
     true},
    {"vscode", "VS Code", "code", "", Installer::Winget, "Microsoft.VisualStudioCode", kUserScope,
     true},
    {"claude", "Claude Code", "claude", "", Installer::NPM, "@anthropic-ai/claude-code", {}, true},
    {"codex", "Codex", "", "", Installer::NPM, "@openai/codex", {}, true},
    {"flutter", "Flutter", "flutter", "", Installer::Flutter, "", {}, false},
};

const std::vector<std::pair<std::string, Preset>>& presets() {
  static const std::vector<std::pair<std::string, Preset>> table = {
      {"base",
       {"基础 AI 编程环境", "Node.js + Claude Code + VS Code", {"node", "claude", "vscode"}}},
      {"web",
       {"网站开发环境",
        "前端 Node.js + 后台 Go + MySQL + VS Code",
        {"node", "go", "mysql", "claude", "vscode"}}},
      {"app", {"APP 开发环境", "Flutter + VS Code", {"git", "flutter", "claude", "vscode"}}},
      {"pc",
       {"PC 软件开发环境",
        "Rust + MSVC 构建工具 + VS Code",
        {"rust", "vs-buildtools", "claude", "vscode"}}},
      {"weapp",
       {"微信小程序环境",
        "微信开发者工具 + Node.js + VS Code",
        {"node", "wechat-devtools", "claude", "vscode"}}},
  };
  return table;
}

}  // namespace

std::span<const Component> components() { return kComponents; }

const Component* findComponent(std::string_view key) {
  for (const auto& c : kComponents) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

std::string componentName(std::string_view key) {
  const Component* c = findComponent(key);
  return c ? std::string(c->name) : std::string();
}

std::string probeCommand(std::string_view key) {
  const Component* c = findComponent(key);
  return c ? std::string(c->probe) : std::string();
}

std::string minVersion(std::string_view key) {
  const Component* c = findComponent(key);
  return c ? std::string(c->minVersion) : std::string();
}

std::string installableList() {
  std::string out;
  for (const auto& c : kComponents) {
    if (!c.listed) continue;
    if (!out.empty()) out += '/';
    out += c.key;
  }
  return out;
}

std::vector<std::string> presetKeys() {
  std::vector<std::string> keys;
  for (const auto& [k, p] : presets()) keys.push_back(k);
  return keys;
}

Preset presetByKey(std::string_view key) {
  for (const auto& [k, p] : presets()) {
    if (k == key) return p;
  }
  return {};
}

PresetLookup PresetInfo(std::string_view name) {
  const std::string key = toLower(trimSpace(name));
  for (const auto& [k, p] : presets()) {
    if (k == key) return {p, true};
  }
  return {};
}

}  // namespace qorin::catalog
