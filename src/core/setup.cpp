#include <fmt/format.h>

#include "base/strings.h"
#include "core/app.h"
#include "catalog/components.h"
#include "core/confirm.h"
#include "core/flutter.h"
#include "core/probe.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// The desktop program moves its progress bar by the number before the first
// "%" of these lines.
Status setupStep(Writer& out, int step, int total, std::string_view label) {
  return out.write(fmt::format("{} 一键安装 {}/{} ({}%) {}\n", m::kProgress, step, total,
                               step * 100 / total, label));
}

}  // namespace

Status App::Setup(Reader& in, Writer& out) {
  host().refreshPath();
  const bool hadNPM = host().lookPath("npm").has_value();
  const int total = hadNPM ? 3 : 4;
  int step = 1;
  if (auto s = setupStep(out, step, total, "检查 Node.js 环境"); !s) return s;
  if (!hadNPM) {
    if (auto s = out.write(std::string(m::kOneClick) + " 未检测到 Node.js/npm，先安装 Node.js。\n");
        !s)
      return s;
    if (auto s = Install("node", in, out); !s) return s;
    if (!host().lookPath("npm")) {
      if (auto s = out.write(
              std::string(m::kHint) +
              " Node.js 刚装好，当前进程的 PATH 可能尚未刷新；若下一步失败，请重启本工具后再试。\n");
          !s) {
        return s;
      }
    }
    if (auto s = setupStep(out, ++step, total, "Node.js 就绪"); !s) return s;
  }
  if (auto s = setupStep(out, ++step, total, "安装 Claude Code"); !s) return s;
  if (auto s = Install("claude", in, out); !s) return s;
  return setupStep(out, ++step, total, "完成");
}

Status App::Preset(std::string_view direction, Reader& in, Writer& out) {
  auto info = catalog::PresetInfo(direction);
  if (!info.found) return fail("未知方向 " + quote(direction) + "（base/web/app/pc/weapp）");
  host().refreshPath();
  const catalog::Preset& p = info.preset;
  const int n = static_cast<int>(p.Targets.size());
  for (int i = 0; i < n; ++i) {
    const std::string& key = p.Targets[static_cast<size_t>(i)];
    const int pos = i + 1;
    const std::string name = catalog::componentName(key);
    if (targetReady(host(), key, out)) {
      if (auto s = out.write(fmt::format("{} {} {}/{} ({}%) {} 已就绪，跳过\n", m::kProgress,
                                         p.Name, pos, n, pos * 100 / n, name));
          !s) {
        return s;
      }
      toolMirror(key, out);
      continue;
    }
    if (auto s = out.write(fmt::format("{} {} {}/{} ({}%) 正在安装 {}\n", m::kProgress, p.Name, pos,
                                       n, pos * 100 / n, name));
        !s) {
      return s;
    }
    if (const auto* c = catalog::findComponent(key);
        c != nullptr && c->installer == catalog::Installer::Flutter) {
      // Flutter's first run fetches the Dart SDK from the storage.
      toolMirror(key, out);
      if (auto s = installFlutter(host(), out); !s) return s;
      continue;
    }
    if (auto s = Install(key, in, out); !s) {
      if (!isWingetAlreadyInstalled(s.error())) return s;
      if (auto w = out.write(fmt::format("{} {} 已安装过，继续。\n", m::kHint, name)); !w) return w;
      toolMirror(key, out);
    }
  }
  return out.write(fmt::format("{} {} 全部就绪（新装组件建议重启本工具让环境变量生效）\n",
                               m::kProgress, p.Name));
}

}  // namespace qorin::core
