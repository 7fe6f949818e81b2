#include "core/catalog.h"

#include <array>
#include <utility>

#include "base/strings.h"

namespace qorin::core {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::array<Pair, 12> kComponentNames{{
    {"node", "Node.js"},
    {"python", "Python"},
    {"git", "Git"},
    {"go", "Go"},
    {"mysql", "MySQL"},
    {"rust", "Rust"},
    {"vs-buildtools", "MSVC 构建工具"},
    {"wechat-devtools", "微信开发者工具"},
    {"flutter", "Flutter"},
    {"vscode", "VS Code"},
    {"claude", "Claude Code"},
    {"codex", "Codex"},
}};

// Node.js is probed through npm (what the agents' installs need), Rust through cargo.
constexpr std::array<Pair, 8> kProbeCommands{{
    {"node", "npm"},
    {"go", "go"},
    {"git", "git"},
    {"mysql", "mysql"},
    {"rust", "cargo"},
    {"flutter", "flutter"},
    {"claude", "claude"},
    {"vscode", "code"},
}};

constexpr std::array<Pair, 2> kMinVersions{{
    {"node", "18.0.0"},
    {"go", "1.20.0"},
}};

template <size_t N>
std::string lookup(const std::array<Pair, N>& table, std::string_view key) {
  for (const auto& [k, v] : table) {
    if (k == key) return std::string(v);
  }
  return "";
}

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

std::string componentName(std::string_view key) { return lookup(kComponentNames, key); }
std::string probeCommand(std::string_view key) { return lookup(kProbeCommands, key); }
std::string minVersion(std::string_view key) { return lookup(kMinVersions, key); }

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

}  // namespace qorin::core
