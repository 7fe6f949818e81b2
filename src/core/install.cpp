#include <fmt/format.h>

#include "base/strings.h"
#include "catalog/addresses.h"
#include "core/app.h"
#include "catalog/components.h"
#include "core/confirm.h"
#include "core/gitbash.h"
#include "core/probe.h"
#include "core/vscode.h"
#include "core/mirrors.h"
#include "core/mirror.h"
#include "sources/sources.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// npm can report success for a package whose program does not start: a part
// for this system missing from the mirror, or npm's folder not on the PATH.
Status agentStarts(Host& host, const catalog::Component& pkg) {
  host.refreshPath();
  if (commandAnswers(host, pkg.key)) return ok();
  return fail(
      std::string(pkg.name) +
      " 的安装包已下载，但程序无法启动。可能原因：安装包中缺少适用于本系统的部分，或安装目录不在 PATH 中。请改用官方源重新安装（qorin sources set npm " +
      catalog::addresses::kPublicNPMRegistry + " 后再安装一次），然后重启本工具。");
}

Status installNPM(Host& host, const catalog::Component& pkg, const std::string& registry,
                  Reader& in, Writer& out) {
  if (!host.lookPath("npm")) return fail("请先安装 Node.js/npm");
  auto args = [&](std::string_view reg) {
    return std::vector<std::string>{"install", "-g", std::string(pkg.package), "--registry",
                                    std::string(reg)};
  };
  // A program that does not start ends the install with its own message:
  // retrying the download would not change the PATH or this system.
  bool startFailed = false;
  auto check = [&]() -> Status {
    auto s = agentStarts(host, pkg);
    startFailed = !s;
    return s;
  };
  auto first = runConfirmed(host, "npm", args(registry), in, out, check);
  if (first) return ok();
  if (first.error().is(errCancelled()) || startFailed) return first;
  if (auto s = out.write(std::string(m::kHint) +
                         " 国内源安装未成功，正在改用官方源重试……\n[详情] 国内源失败原因：" +
                         first.error().message() + "\n");
      !s) {
    return s;
  }
  auto retry =
      runConfirmed(host, "npm", args(catalog::addresses::kPublicNPMRegistry), in, out, check);
  if (startFailed) return retry;
  if (!retry)
    return fail(wrapf(std::string(pkg.name) + " 安装未成功，可稍后重试：%w", retry.error()));
  return ok();
}

// Only a hint: winget's own success stands, the program may need a new
// session to be found.
void hintIfStillMissing(Host& host, const catalog::Component& c, Writer& out) {
  if (c.probe.empty() || host.lookPath(c.probe)) return;
  if (c.key == "mysql" && hasMySQL()) return;
  (void)out.write(std::string(m::kHint) + " 安装后仍未找到 " + std::string(c.name) + "（" +
                  std::string(c.probe) +
                  "）；请重启本工具再试，仍找不到时请重启电脑或重新安装该组件。\n");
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
              fmt::format(
                  "{} 安装未成功：本机未检测到 winget，无法改用其他方式；请从 {} 下载安装后重试",
                  (*release)->title, (*release)->downloadPage),
              viaMirror.error()));
      }
    }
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
    hintIfStillMissing(host(), *c, out);
    if (key == "vscode") setupVSCodeChinese(host(), out);
    toolMirror(key, out);
    return ok();
  }
  return fail("不支持组件 " + quote(component) + "（" + catalog::installableList() + "）");
}

}  // namespace qorin::core
