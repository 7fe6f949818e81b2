#include "catalog/components.h"

#include <array>
#include <utility>

#include "base/strings.h"
#include "catalog/addresses.h"

namespace qorin::catalog {

namespace {

constexpr std::string_view kUserScope[] = {"--scope", "user"};
// One argument: winget hands it whole to the Visual Studio installer.
constexpr std::string_view kBuildToolsOverride[] = {
    "--override",
    "--quiet --wait --norestart --add Microsoft.VisualStudio.Workload.VCTools "
    "--includeRecommended"};

// The pinned releases: each hash is the one in the publisher's checksum list
// or a package manager's manifest, compared with a second record of the same
// file; tools/pinned_rows.py prints the rows of a new release from such lists
// and names the records that agree. The length is pinned where a record lists
// it, else the row bounds the download (maxBytes).
//
// Node.js stays on the 22 line (supported until April 2027): the 24 line's
// Windows build does not start under Wine 8, where the Windows build is
// checked. The winget fallback stays on winget's LTS package, the id that
// installs and upgrades Node.js elsewhere in the product.
constexpr SitePath kNodePaths[] = {
    {Site::NPMMirror, "node/v22.23.5/node-v22.23.5-x64.msi"},
    {Site::CloudMirror, "nodejs/v22.23.5/node-v22.23.5-x64.msi"},
    {Site::Publisher, "v22.23.5/node-v22.23.5-x64.msi"},
};
// No record lists the installer's length; the last one found for a Node.js
// x64 installer was 33,333,248 bytes (24.22.1), so the limit is about twice that.
constexpr PinnedRelease kNodePinned = {
    "Node.js",
    "22.23.5",
    "node-v22.23.5-x64.msi",
    "963a110509eca7e0d6cc009095ccb4117e26d59287876a056b79293ae3fef238",
    0,
    PinnedKind::WindowsInstallerPackage,
    kNodePaths,
    addresses::kNodeDist,
    addresses::kNodeDownloadPage,
    int64_t{64} << 20};

constexpr SitePath kGitPaths[] = {
    {Site::NPMMirror, "git-for-windows/v2.56.1.windows.1/PortableGit-2.56.1-64-bit.7z.exe"},
    {Site::CloudMirror, "git-for-windows/v2.56.1.windows.1/PortableGit-2.56.1-64-bit.7z.exe"},
    {Site::Publisher, "v2.56.1.windows.1/PortableGit-2.56.1-64-bit.7z.exe"},
};
constexpr PinnedRelease kGitPinned = {
    "Git for Windows",
    "2.56.1",
    "PortableGit-2.56.1-64-bit.7z.exe",
    "9dd04a608ceb5f6ab32a73709e0ecb159d211da71b697c45ff81f6dd0c6b49c7",
    60125512,
    PinnedKind::PortableGit,
    kGitPaths,
    addresses::kGitForWindowsReleases,
    addresses::kGitDownloadPage};

constexpr SitePath kPythonPaths[] = {
    {Site::NPMMirror, "python/3.13.17/python-3.13.17-amd64.exe"},
    {Site::CloudMirror, "python/3.13.17/python-3.13.17-amd64.exe"},
    {Site::Publisher, "3.13.17/python-3.13.17-amd64.exe"},
};
constexpr PinnedRelease kPythonPinned = {
    "Python",
    "3.13.17",
    "python-3.13.17-amd64.exe",
    "5da012101ba2e17113a9a1cd901e9ce1441086f2b7ecb5de06ec94163899a190",
    29941280,
    PinnedKind::PythonInstaller,
    kPythonPaths,
    addresses::kPythonDownloads,
    addresses::kPythonDownloadPage};

// Node.js is probed through npm (what the agents' installs need), Rust through
// cargo. The Build Tools are installable but left out of the printed list.
// clang-format off
constexpr Component kComponents[] = {
    {"node",            "Node.js",        "npm",     "18.0.0", Installer::Winget,  "OpenJS.NodeJS.LTS",                      {},                  true, &kNodePinned},
    {"python",          "Python",         "",        "",       Installer::Winget,  "Python.Python.3.13",                     {},                  true, &kPythonPinned},
    {"git",             "Git",            "git",     "",       Installer::Winget,  "Git.Git",                                {},                  true, &kGitPinned},
    {"go",              "Go",             "go",      "1.20.0", Installer::Winget,  "GoLang.Go",                              {},                  true},
    {"mysql",           "MySQL",          "mysql",   "",       Installer::Winget,  "Oracle.MySQL",                           {},                  true},
    {"rust",            "Rust",           "cargo",   "",       Installer::Winget,  "Rustlang.Rustup",                        {},                  true},
    {"vs-buildtools",   "MSVC 构建工具",  "",        "",       Installer::Winget,  "Microsoft.VisualStudio.2022.BuildTools", kBuildToolsOverride, false},
    {"wechat-devtools", "微信开发者工具", "",        "",       Installer::Winget,  "Tencent.WeixinDevTools",                 {},                  true},
    {"vscode",          "VS Code",        "code",    "",       Installer::Winget,  "Microsoft.VisualStudioCode",             kUserScope,          true},
    {"claude",          "Claude Code",    "claude",  "",       Installer::NPM,     "@anthropic-ai/claude-code",              {},                  true},
    {"codex",           "Codex",          "",        "",       Installer::NPM,     "@openai/codex",                          {},                  true},
    {"flutter",         "Flutter",        "flutter", "",       Installer::Flutter, "",                                       {},                  false},
};
// clang-format on

const std::vector<std::pair<std::string, Preset>>& presets() {
  // clang-format off
  static const std::vector<std::pair<std::string, Preset>> table = {
      {"base",  {"基础 AI 编程环境", "Node.js + Claude Code + VS Code",           {"node", "claude", "vscode"}}},
      {"web",   {"网站开发环境",     "前端 Node.js + 后台 Go + MySQL + VS Code",  {"node", "go", "mysql", "claude", "vscode"}}},
      {"app",   {"APP 开发环境",     "Flutter + VS Code",                         {"git", "flutter", "claude", "vscode"}}},
      {"pc",    {"PC 软件开发环境",  "Rust + MSVC 构建工具 + VS Code",            {"rust", "vs-buildtools", "claude", "vscode"}}},
      {"weapp", {"微信小程序环境",   "微信开发者工具 + Node.js + VS Code",        {"node", "wechat-devtools", "claude", "vscode"}}},
  };
  // clang-format on
  return table;
}

}  // namespace

std::string sourceURL(const PinnedRelease& release, const SitePath& at) {
  std::string_view root = release.publisherRoot;
  if (at.site == Site::NPMMirror) root = addresses::kNPMMirrorBinaries;
  if (at.site == Site::CloudMirror) root = addresses::kCloudMirror;
  return std::string(root) + "/" + std::string(at.path);
}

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
