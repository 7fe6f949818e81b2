#include <fmt/format.h>

#include "base/strings.h"
#include "catalog/addresses.h"
#include "core/app.h"
#include "catalog/components.h"
#include "core/installer.h"
#include "core/mirror.h"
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
    return installNPM(host(), *c, loaded.config.NPMRegistry, in, out);
  }
  if (c != nullptr && c->installer == catalog::Installer::Winget) {
    auto release = host().mirrorRelease(key);
    if (!release) return fail(release.error());
    if (*release) {
      Status viaMirror = installFromMirror(host(), **release, in, out);
      switch (afterMirror(viaMirror, host().lookPath("winget").has_value())) {
        case AfterMirror::Done:
          return ok();
        case AfterMirror::Stop:
          return fail(
              wrapf(std::string(c->name) + " 安装未成功，可稍后重试：%w", viaMirror.error()));
        case AfterMirror::UseWinget:
          if (auto s =
                  out.write(fmt::format("{} 国内镜像未能装好 {}（{}），改用 winget 安装。\n",
                                        m::kHint, (*release)->title, viaMirror.error().message()));
              !s) {
            return s;
          }
          break;
        case AfterMirror::NoOtherRoute:
          (void)out.write(fmt::format("{} 国内镜像未能装好 {}（{}）。\n", m::kHint,
                                      (*release)->title, viaMirror.error().message()));
          return fail(Error::wrap(
              fmt::format("{} 安装未成功：本机未检测到 winget，无法改用其他方式；请从 {} "
                          "下载安装后重试",
                          (*release)->title, (*release)->downloadPage),
              viaMirror.error()));
      }
    }
    auto pkg = packageInstall(host(), key);
    if (!pkg) return fail(pkg.error());
    if (auto s = runConfirmed(host(), pkg->name, pkg->args, in, out); !s) {
      return fail(wrapf(std::string(c->name) + " 安装未成功，可稍后重试：%w", s.error()));
    }
    // The installer wrote its folders into the registry PATH only; the next
    // step of this run must already find the new program.
    host().refreshPath();
    if (key == "vscode") setupVSCodeChinese(host(), out);
    return ok();
  }
  return fail("不支持组件 " + quote(component) + "（" + catalog::installableList() + "）");
}

}  // namespace qorin::core
