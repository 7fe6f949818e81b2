#include <fmt/format.h>

#include <algorithm>

#include "base/strings.h"
#include "catalog/components.h"
#include "core/doctor.h"
#include "core/probe.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "update/version.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// Probes never wait for input and never show their own output.
platform::Command quietCommand(const std::string& path, std::vector<std::string> args) {
  platform::Command cmd;
  cmd.program = path;
  cmd.args = std::move(args);
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Null;
  return cmd;
}

// Words as strings.Fields sees them: runs of non-white-space.
std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t r = decodeRune(s, i);
    if (isSpaceRune(r)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word.append(s.substr(start, i - start));
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

std::string parseVersion(std::string_view output) {
  for (const auto& w : fields(output)) {
    std::string_view v = w;
    if (v.starts_with("go")) v.remove_prefix(2);
    if (v.starts_with("v")) v.remove_prefix(1);
    if (v.size() > 4 && v[0] >= '0' && v[0] <= '9' && std::count(v.begin(), v.end(), '.') == 2) {
      return std::string(v);
    }
  }
  return {};
}

std::string probeVersion(Host& host, std::string_view key, const std::string& path) {
  std::vector<std::string> args;
  if (key == "go") {
    args = {"version"};
  } else if (key == "node") {
    args = {"--version"};
  } else {
    return {};
  }
  // A failing exit status is no reason to ignore what was printed.
  auto res = host.run(quietCommand(path, args));
  if (!res) return {};
  return parseVersion(res->output);
}

bool hasMSVC(Host& host) {
  const std::string pf86 = platform::getEnvOr("ProgramFiles(x86)");
  // An unset variable would leave a path relative to the current folder.
  if (pf86.empty()) return false;
  const std::string locator =
      platform::joinPath({pf86, "Microsoft Visual Studio", "Installer", "vswhere.exe"});
  if (!platform::fileExists(locator)) return false;
  auto res = host.run(quietCommand(
      locator, {"-products", "*", "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
                "-property", "installationPath"}));
  return res && res->code == 0 && !trimSpace(res->output).empty();
}

bool hasMySQL() {
  const std::string pf = platform::getEnvOr("ProgramFiles");
  if (pf.empty()) return false;
  const std::string base = platform::joinPath(pf, "MySQL");
  auto entries = platform::readDir(base);
  if (!entries) return false;
  // "MySQL Server *": the name is matched literally up to the "*".
  for (const auto& e : *entries) {
    if (!e.name.starts_with("MySQL Server ")) continue;
    if (platform::stat(platform::joinPath({base, e.name, "bin", "mysql.exe"}))) return true;
  }
  return false;
}

std::optional<std::string> commandVersion(Host& host, std::string_view command) {
  auto path = host.lookPath(command);
  if (!path) return std::nullopt;
  auto res = host.run(quietCommand(*path, {"--version"}));
  if (!res || res->code != 0) return std::nullopt;
  return firstLine(res->output);
}

bool commandAnswers(Host& host, std::string_view command) {
  return commandVersion(host, command).has_value();
}

bool targetReady(Host& host, std::string_view key, Writer& out) {
  const std::string probe = catalog::probeCommand(key);
  if (!probe.empty()) {
    if (auto found = host.lookPath(probe)) {
      const std::string min = catalog::minVersion(key);
      if (min.empty()) return true;
      std::string versionPath = *found;
      if (key == "node") {
        // npm reports a version of its own; the minimum is Node's.
        auto node = host.lookPath("node");
        if (!node) return true;
        versionPath = *node;
      }
      const std::string installed = probeVersion(host, key, versionPath);
      if (installed.empty()) return true;
      if (update::Newer(min, installed)) {
        (void)out.write(fmt::format("{} {} 版本过旧（当前 {}，需要 {} 以上），正在升级……\n",
                                    m::kHint, catalog::componentName(key), installed, min));
        return false;
      }
      return true;
    }
  }
  if (key == "mysql") return hasMySQL();
  if (key == "vs-buildtools") return hasMSVC(host);
  return false;
}

}  // namespace qorin::core
