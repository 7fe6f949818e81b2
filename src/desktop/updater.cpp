#include "desktop/updater.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <thread>

#include "base/cancel.h"
#include "base/json.h"
#include "base/strings.h"
#include "downloader/downloader.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "catalog/markers.h"

namespace qorin::desktop {

namespace m = catalog::markers;

namespace {

bool isHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A detached signature is 64 bytes; anything much larger is not read.
constexpr int64_t kSignatureReadLimit = 4096;

// One file from its one source. The client's limit is on silence only, so a
// package on a slow line still arrives.
Result<downloader::Outcome> fetch(const Context& ctx, const UpdateHooks& h,
                                  const std::string& target, const downloader::Source& src,
                                  const downloader::Callback& onEvent) {
  if (auto v = downloader::validateURL(src.URL); !v) return fail(v.error());
  const platform::http::Client client(h.downloadLimit, platform::http::TimeLimit::Silence);
  return downloader::downloadOne(ctx, client, target, onEvent, src);
}

// The log's line for a download event of `what`: what happened, in words.
std::string eventLine(std::string_view what, const task::Event& e) {
  if (e.Stage == "download_complete")
    return fmt::format("{}下载完成（{} 字节）", what, e.BytesDone);
  if (e.BytesTotal > 0) {
    return fmt::format("正在下载{}：{:.0f}%（{}/{} 字节）", what, e.Percent, e.BytesDone,
                       e.BytesTotal);
  }
  return fmt::format("正在下载{}：已收到 {} 字节", what, e.BytesDone);
}

bool isLeftover(std::string_view name) {
  if (name == kUpdateHelperName) return true;
  if (!name.starts_with("qorin-")) return false;
  for (std::string_view end : {".msi", ".msi.part", ".msi.sig", ".msi.sig.part"}) {
    if (name.ends_with(end)) return true;
  }
  return false;
}

// The downloaded package, checked where msiexec will read it: its SHA-256 is
// taken from the held file (so a swap after the downloader's rename is seen)
// and the vendor's signature is verified over it. The file stays held,
// readable but unchangeable, for as long as the result lives.
Result<platform::HeldFile> verifySignedPackage(const Context& ctx, const UpdateHooks& h,
                                               const update::Info& info, const std::string& target,
                                               const downloader::Callback& onEvent) {
  auto key = platform::crypto::decodeHex(trimSpace(h.publicKeyHex));
  if (!key) return fail(wrapf("升级签名公钥无效：%w", key.error()));
  const std::string sigPath = target + ".sig";
  downloader::Source sigSource{"升级包签名", info.URL + ".sig", ""};
  sigSource.MaxBytes = kSignatureReadLimit;
  auto got = fetch(ctx, h, sigPath, sigSource, onEvent);
  if (!got) return fail(wrapf("下载签名失败：%w", got.error()));
  Result<std::string> sig =
      got->bytes > kSignatureReadLimit
          ? Result<std::string>(fail(fmt::format("签名文件过大（{} 字节）", got->bytes)))
          : platform::readFile(sigPath);
  got->held.close();
  (void)platform::removeFile(sigPath);
  if (!sig) return fail(sig.error());

  auto held = platform::HeldFile::open(target);
  if (!held) return fail(held.error());
  const auto digest = held->sha256();
  if (!digest) return fail(digest.error());
  const std::string digestHex = hexLower(digest->data(), digest->size());
  if (digestHex != toLower(trimSpace(info.SHA256))) return fail("升级包在校验后被改动");
  const std::string digestBytes(digest->begin(), digest->end());
  if (auto st = platform::crypto::verifyP256(*key, digestBytes, *sig); !st) return fail(st.error());
  return std::move(*held);
}

// The recorded attempt at this very update, when it is recent enough to
// keep the same install from being started again.
std::optional<InstallAttempt> recentAttempt(const UpdateHooks& h, const update::Info& info) {
  if (h.attemptRecord.empty()) return std::nullopt;
  auto text = platform::readFile(h.attemptRecord);
  if (!text) return std::nullopt;
  auto a = decodeAttempt(*text);
  if (!a || a->version != info.Version || a->versionCode != info.VersionCode) return std::nullopt;
  const int64_t age = h.now() - a->attemptedAt;
  // A time in the future (a clock that was ahead) never blocks updates.
  const int64_t limit =
      std::chrono::duration_cast<std::chrono::seconds>(kRetryAfterFailedInstall).count();
  if (age < 0 || age >= limit) return std::nullopt;
  return *a;
}

}  // namespace

std::string encodeAttempt(const InstallAttempt& a) {
  json::Ordered doc;
  doc["version"] = a.version;
  doc["version_code"] = a.versionCode;
  doc["attempted_at"] = a.attemptedAt;
  return json::encode(doc, 2) + "\n";
}

Result<InstallAttempt> decodeAttempt(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  const auto& d = *doc;
  if (!d.is_object() || !d.contains("version") || !d["version"].is_string() ||
      !d.contains("version_code") || !d["version_code"].is_number_integer() ||
      !d.contains("attempted_at") || !d["attempted_at"].is_number_integer()) {
    return fail("升级记录不完整");
  }
  return InstallAttempt{d["version"].get<std::string>(), d["version_code"].get<int64_t>(),
                        d["attempted_at"].get<int64_t>()};
}

bool isSafeVersionText(std::string_view version) {
  if (version.empty() || version.find("..") != std::string_view::npos) return false;
  for (char c : version) {
    const bool okay = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
    if (!okay) return false;
  }
  return true;
}

std::string updatePackagePath(const std::string& tempDir, std::string_view version) {
  return platform::joinPath(tempDir, "qorin-" + std::string(version) + ".msi");
}

std::vector<std::string> installerArgs(const std::string& package) {
  return {"/i", package, "/qb", "/norestart"};
}

Result<platform::Command> msiexecCommand(const std::string& package) {
  auto exe = platform::lookPath("msiexec");
  if (!exe) return fail(exe.error());
  platform::Command cmd;
  cmd.program = *exe;
  cmd.args = installerArgs(package);
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  return cmd;
}

Status startMsiexec(const std::string& package) {
  auto cmd = msiexecCommand(package);
  if (!cmd) return fail(cmd.error());
  return platform::startDetached(*cmd);
}

void removeUpdateLeftovers(const std::string& tempDir,
                           const std::function<void(std::string_view)>& log) {
  auto entries = platform::readDir(tempDir);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (e.isDir || !isLeftover(e.name)) continue;
    // A file still in use (an installer reading its package) stays until
    // the next start.
    if (platform::removeFile(platform::joinPath(tempDir, e.name)) && log) {
      log("已删除此前升级留下的文件 " + e.name);
    }
  }
}

void checkForUpdate(const UpdateHooks& h) {
  auto log = [&](std::string_view msg) {
    if (h.log) h.log(msg);
  };
  // One update at a time: a second window of the program would otherwise
  // fetch the same package into the same file, or remove it under the
  // first one's installer.
  std::optional<platform::ProcessLock> lock;
  if (!h.lockPath.empty()) {
    auto taken = platform::ProcessLock::tryAcquire(h.lockPath);
    if (!taken) {
      log("无法检查更新：" + taken.error().message());
      return;
    }
    if (!taken->has_value()) {
      log("另一个已打开的本程序窗口正在检查或安装更新，本窗口不再重复");
      return;
    }
    lock = std::move(*taken);
  }
  removeUpdateLeftovers(h.tempDir, log);
  log(fmt::format("检查更新：POST {}update/check 当前 {}(code {})", h.backendURL, h.versionText,
                  h.versionCode));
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
  if (auto last = recentAttempt(h, *info)) {
    log(fmt::format(
        "跳过升级：上次自动安装 v{}(code {}) 未完成（{} 分钟前），同一版本 24 小时内不再自动安装",
        last->version, last->versionCode, (h.now() - last->attemptedAt) / 60));
    h.publish(fmt::format(
        "{} 上次自动升级未完成。请打开下载页面 {} 下载新版本，关闭本程序后手动安装。\r\n", m::kHint,
        h.downloadPageURL));
    return;
  }
  h.publish(fmt::format("{} 发现新版本 v{}，正在后台下载……\r\n", m::kHint, info->Version));

  const std::string target = updatePackagePath(h.tempDir, info->Version);
  // No deadline over the whole download: the client gives up after
  // downloadLimit without a byte, so a package on a slow line arrives.
  const Context noDeadline;
  const downloader::Source source{"升级包", info->URL, std::string(trimSpace(info->SHA256))};
  auto got = fetch(noDeadline, h, target, source,
                   [&](const task::Event& e) { log(eventLine("新版本安装包", e)); });
  if (!got) {
    log("新版本安装包下载失败，本次不升级：" + got.error().message());
    h.publish(std::string(m::kHint) + " 新版本下载失败，本次跳过升级。\r\n");
    return;
  }
  // Held from the download's own check on, the signature's check included.
  platform::HeldFile held = std::move(got->held);
  if (trimSpace(h.publicKeyHex).empty()) {
    log("升级包仅按 SHA-256 摘要校验（本版本未配置升级签名公钥）");
  } else {
    auto checked = verifySignedPackage(
        noDeadline, h, *info, target, [&](const task::Event& e) { log(eventLine("签名文件", e)); });
    if (!checked) {
      held.close();
      (void)platform::removeFile(target);
      log("签名校验失败，已拒绝该安装包：" + checked.error().message());
      h.publish(std::string(m::kHint) +
                " 新版本安装包未通过签名校验，已拒绝安装，本次跳过升级。\r\n");
      return;
    }
    held = std::move(*checked);
    log("升级包签名校验通过");
  }
  h.publish(std::string(m::kHint) + " 新版本下载完成，即将自动安装并重启。\r\n");
  if (auto st = h.startInstaller(target); !st) {
    log("启动安装器失败：" + st.error().message());
    h.publish(std::string(m::kHint) + " 自动安装未成功，请稍后手动升级。\r\n");
    return;
  }
  if (!h.attemptRecord.empty()) {
    const InstallAttempt attempt{info->Version, info->VersionCode, h.now()};
    if (auto st = platform::writeFileAtomic(h.attemptRecord, encodeAttempt(attempt)); !st) {
      log("无法记录本次升级：" + st.error().message());
    }
  }
  // The package stays held through the pause, so it cannot be swapped
  // before msiexec has it open.
  std::this_thread::sleep_for(h.pauseBeforeQuit);
  h.quit();
}

Status startInstall(const InstallStarters& s) {
  Status helper = s.copyHelper();
  if (helper) helper = s.startHelper();
  if (helper) return ok();
  // Programs in the temporary folder are often blocked by policy or
  // security software. Without the helper the update still installs; only
  // the restart afterwards is lost.
  if (s.log) s.log("升级助手未能启动（" + helper.error().message() + "），改为直接启动安装器");
  return s.startInstallerAlone();
}

bool installSucceeded(uint32_t exitCode) {
  // 3010 and 1641: installed, a restart requested or started.
  return exitCode == 0 || exitCode == 3010 || exitCode == 1641;
}

void finishInstall(const FinishHooks& h) {
  auto log = [&](std::string_view msg) {
    if (h.log) h.log(msg);
  };
  // Before the installer runs for minutes: by then the old program's id
  // may belong to another process.
  if (h.holdOldProgram) h.holdOldProgram();
  auto code = h.runInstaller(h.package);
  const bool installed = code && installSucceeded(*code);
  if (!code) {
    log("安装器未能运行：" + code.error().message());
  } else {
    log(fmt::format("安装器结束：{}（{}）", platform::exitStatusText(*code),
                    installed ? "已安装新版本" : "安装未完成"));
  }
  h.waitForOldProgram();
  std::string program = installed && h.installedProgram ? h.installedProgram() : "";
  if (program.empty()) program = h.oldProgram;
  if (auto st = h.startProgram(program); !st) {
    log("无法重新启动程序：" + st.error().message());
    return;
  }
  log("已重新启动 " + program);
}

}  // namespace qorin::desktop
