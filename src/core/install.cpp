#include "base/strings.h"
#include "catalog/addresses.h"
#include "core/app.h"
#include "catalog/components.h"
#include "core/installer.h"
#include "core/mirrors.h"
#include "sources/sources.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

Status installNPM(Host& host, const catalog::Component& pkg, const std::string& registry,
                  Reader& in, Writer& out) {
  if (!host.lookPath("npm")) return fail("请先安装 Node.js/npm");
  auto args = [&](std::string_view reg) {
    return std::vector<std::string>{"install", "-g", std::string(pkg.package), "--registry",
                                    std::string(reg)};
  };
  auto first = runConfirmed(host, "npm", args(registry), in, out);
  if (first) return ok();
  if (first.error().is(errCancelled())) return first;
  if (auto s = out.write(std::string(m::kHint) +
                         " 国内源安装未成功，正在改用官方源重试……\n[详情] 国内源失败原因：" +
                         first.error().message() + "\n");
      !s) {
    return s;
  }
  auto retry = runConfirmed(host, "npm", args(catalog::addresses::kPublicNPMRegistry), in, out);
  if (!retry)
    return fail(wrapf(std::string(pkg.name) + " 安装未成功，可稍后重试：%w", retry.error()));
  return ok();
}

}  // namespace

void App::toolMirror(std::string_view componentKey, Writer& out) {
  auto tool = mirrorToolOf(componentKey);
  if (!tool) return;
  const unsigned bit = 1u << static_cast<unsigned>(*tool);
  if (mirrorsWritten_ & bit) return;
  mirrorsWritten_ |= bit;
  writeToolMirror(host(), *tool, out);
}

Status App::Install(std::string_view component, Reader& in, Writer& out) {
  auto loaded = sources::Load();
  if (!loaded.status) return loaded.status;
  host().refreshPath();
  const std::string key = toLower(component);

  const catalog::Component* c = catalog::findComponent(key);
  if (c != nullptr && c->installer == catalog::Installer::NPM) {
    if (kClaudeNeedsGitBash && key == "claude" && host().lookPath("npm")) {
      ensureGitBash(
          host(), [&] { return Install("git", in, out); }, out);
    }
    if (auto s = installNPM(host(), *c, loaded.config.NPMRegistry, in, out); !s) return s;
    toolMirror(key, out);
    return ok();
  }
  if (c != nullptr && c->installer == catalog::Installer::Winget) {
    auto pkg = packageInstall(host(), key);
    if (!pkg) return fail(pkg.error());
    // rustup fetches the toolchain itself: it has to find the mirror in its
    // environment before it starts.
    if (key == "rust") toolMirror(key, out);
    if (auto s = runConfirmed(host(), pkg->name, pkg->args, in, out); !s) {
      return fail(wrapf(std::string(c->name) + " 安装未成功，可稍后重试：%w", s.error()));
    }
    // The installer wrote its folders into the registry PATH only; the next
    // step of this run must already find the new program.
    host().refreshPath();
    if (key == "vscode") setupVSCodeChinese(host(), out);
    toolMirror(key, out);
    return ok();
  }
  return fail("不支持组件 " + quote(component) + "（" + catalog::installableList() + "）");
}

}  // namespace qorin::core
