#include "desktop/updater.h"

#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "base/cancel.h"
#include "base/strings.h"
#include "downloader/downloader.h"
#include "platform/path.h"
#include "platform/process.h"

namespace qorin::desktop {

namespace {

bool isHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

bool isSafeVersionText(std::string_view version) {
  if (version.empty() || version.find("..") != std::string_view::npos) return false;
  for (char c : version) {
    const bool okay = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-';
    if (!okay) return false;
  }
  return true;
}

std::string updatePackagePath(const std::string& tempDir, std::string_view version) {
  return platform::joinPath(tempDir, "qorin-" + std::string(version) + ".msi");
}

std::vector<std::string> installerArgs(const std::string& package) { return {"/i", package, "/qb", "/norestart"}; }

Status startMsiexec(const std::string& package) {
  auto exe = platform::lookPath("msiexec");
  if (!exe) return fail(exe.error());
  platform::Command cmd;
  cmd.program = *exe;
  cmd.args = installerArgs(package);
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  return platform::startDetached(cmd);
}

void checkForUpdate(const UpdateHooks& h) {
  auto log = [&](std::string_view msg) {
    if (h.log) h.log(msg);
  };
  log(fmt::format("检查更新：POST {}update/check 当前 {}(code {})", h.backendURL, h.versionText, h.versionCode));
  auto info = h.check(h.versionCode);
  if (!info) {
    log("检查失败（忽略）：" + info.error().message());
    return;
  }
  if (!update::ShouldUpdate(h.versionText, h.versionCode, *info)) {
    log("已是最新版本 " + h.versionText);
    return;
  }
  if (!isSafeVersionText(info->Version)) {
    log("检查失败（忽略）：升级版本号不合规：" + quote(info->Version));
    return;
  }
  // The backend library already refuses an empty digest; a package is still
  // never fetched without a full SHA-256 to compare it against, since an
  // empty digest would make the downloader skip the comparison.
  if (!isHexDigest(trimSpace(info->SHA256))) {
    log("检查失败（忽略）：升级包摘要无效：" + quote(info->SHA256));
    return;
  }
  h.publish(fmt::format("[提示] 发现新版本 v{}，正在后台下载……\r\n", info->Version));

  const std::string target = updatePackagePath(h.tempDir, info->Version);
  // No deadline over the whole download: the downloader's client gives up
  // after downloadLimit without a byte, so a package on a slow line arrives.
  const Context noDeadline;
  const std::vector<downloader::Source> sources{{"升级包", info->URL, std::string(trimSpace(info->SHA256))}};
  auto onEvent = [&](task::Event e) { log(fmt::format("{}：{:.0f}%", e.Stage, e.Percent)); };
  auto got = downloader::Download(noDeadline, target, h.downloadLimit, sources, nullptr, onEvent);
  if (!got) {
    log("下载失败（忽略）：" + got.error().message());
    h.publish("[提示] 新版本下载失败，本次跳过升级。\r\n");
    return;
  }
  h.publish("[提示] 新版本下载完成，即将自动安装并重启。\r\n");
  if (auto st = h.startInstaller(target); !st) {
    log("启动安装器失败：" + st.error().message());
    h.publish("[提示] 自动安装未成功，请稍后手动升级。\r\n");
    return;
  }
  std::this_thread::sleep_for(h.pauseBeforeQuit);
  h.quit();
}

}  // namespace qorin::desktop
