#include <fmt/format.h>

#include "base/strings.h"
#include "core/app.h"
#include "core/doctor.h"
#include "platform/env.h"
#include "sources/sources.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// The product is the Windows x64 build; the Linux build only stands in for it
// in tests, so the report names the product's platform on every build.
constexpr const char kOS[] = "windows";
constexpr const char kArch[] = "amd64";

constexpr int kTools = 6;

bool proxyDetected() {
  for (const char* name : {"HTTPS_PROXY", "https_proxy"}) {
    if (!platform::getEnvOr(name).empty()) return true;
  }
  return false;
}

}  // namespace

std::string firstLine(std::string_view text) {
  std::string_view t = trimSpace(text);
  // A script's "\r\n" ends its line as well: a carriage return left in the
  // line would move the pane's cursor back to the line's start.
  if (size_t end = t.find_first_of("\r\n"); end != std::string_view::npos) t = t.substr(0, end);
  return std::string(trimSpace(t));
}

std::string pythonCmd(Host& host) {
  for (const char* c : {"py", "python3"}) {
    if (host.lookPath(c)) return c;
  }
  return "python";
}

Status App::Doctor(Writer& out) {
  host().refreshPath();
  if (auto s = out.write(fmt::format("Quillmoor v2\n系统：{}/{}\n", kOS, kArch)); !s) return s;
  const struct {
    std::string name, command;
  } tools[kTools] = {
      {"Git", "git"},
      {"Node.js", "node"},
      {"npm", "npm"},
      {"Python", pythonCmd(host())},
      {"Claude Code", "claude"},
      {"Codex CLI", "codex"},
  };
  for (int i = 0; i < kTools; ++i) {
    const auto& t = tools[i];
    if (auto s = out.write(
            fmt::format("{} 环境诊断 {}/{} ({}%)\n", m::kProgress, i, kTools, i * 100 / kTools));
        !s)
      return s;
    auto path = host().lookPath(t.command);
    std::string line;
    if (!path) {
      line = fmt::format("{} {} ({})\n", m::kMissing, padRight(t.name, 12), t.command);
    } else {
      platform::Command cmd;
      cmd.program = *path;
      cmd.args = {"--version"};
      cmd.in = platform::InMode::Null;
      cmd.out = platform::OutMode::Capture;
      cmd.err = platform::OutMode::AsStdout;
      auto res = host().run(cmd);
      if (!res || res->code != 0) {
        line = fmt::format("{} {} {}\n", m::kFaulty, padRight(t.name, 12),
                           res ? trimSpace(res->output) : std::string_view());
      } else {
        line = fmt::format("{} {} {} [{}]\n", m::kHealthy, padRight(t.name, 12),
                           firstLine(res->output), *path);
      }
    }
    if (auto s = out.write(line); !s) return s;
  }
  if (auto s = out.write(fmt::format("{} 环境诊断 {}/{} (100%)\n", m::kProgress, kTools, kTools));
      !s)
    return s;
  auto loaded = sources::Load();
  if (!loaded.status) return loaded.status;
  if (auto s = out.write(fmt::format("\n{}：\n npm: {}\n pip: {}\n", m::kMirrors,
                                     loaded.config.NPMRegistry, loaded.config.PipIndexURL));
      !s) {
    return s;
  }
  return out.write(fmt::format("{}{}检测到 HTTPS_PROXY\n", m::kProxy, proxyDetected() ? "" : "未"));
}

}  // namespace qorin::core
