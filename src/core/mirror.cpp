#include "core/mirror.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/strings.h"
#include "catalog/markers.h"
#include "core/host.h"
#include "core/confirm.h"
#include "core/flutter.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// An .msi is an OLE compound file; the two installers are Windows programs.
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kProgramMagic = "MZ";

// msiexec's "installed, restart to finish": the install itself succeeded.
constexpr uint32_t kMsiRestartCodes[] = {3010, 1641};

constexpr char kDownloadFolder[] = "quillmoor-installers";

std::string prefixOf(catalog::PinnedKind kind) {
  return std::string(kind == catalog::PinnedKind::WindowsInstallerPackage ? kCompoundFileMagic
                                                                          : kProgramMagic);
}

std::string siteName(catalog::Site site) {
  switch (site) {
    case catalog::Site::NPMMirror:
      return "国内镜像一";
    case catalog::Site::CloudMirror:
      return "国内镜像二";
    case catalog::Site::Publisher:
      break;
  }
  return "官方网站";
}

std::string megabytes(int64_t bytes) {
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// One line per tenth of the file at most, and no "%" in it: the desktop
// pane reads the first percentage of a line as the whole task's progress.
class ProgressLines {
 public:
  ProgressLines(Writer& out, std::string title) : out_(out), title_(std::move(title)) {}
  void operator()(const task::Event& e) {
    if (e.Stage == "source_check" || e.Stage == "retrying") {
      tenth_ = -1;
      if (e.Stage == "retrying" && !e.Error.empty()) {
        (void)out_.write(std::string(m::kDownload) + " 该下载源失败：" + e.Error + "\n");
      }
      return;
    }
    if (e.Stage != "download_progress" || e.BytesTotal <= 0) return;
    const int tenth = static_cast<int>(e.BytesDone * 10 / e.BytesTotal);
    if (tenth <= tenth_) return;
    tenth_ = tenth;
    (void)out_.write(fmt::format("{} {}：已下载 {} / {}\n", m::kDownload, title_,
                                 megabytes(e.BytesDone), megabytes(e.BytesTotal)));
  }

 private:
  Writer& out_;
  std::string title_;
  int tenth_ = -1;
};

struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() {
    if (platform::fileExists(path)) (void)platform::removeFile(path);
  }
};

}  // namespace

MirrorRelease mirrorReleaseOf(const catalog::PinnedRelease& row) {
  MirrorRelease r;
  r.title = std::string(row.title);
  r.version = std::string(row.version);
  r.file = std::string(row.file);
  r.downloadPage = std::string(row.downloadPage);
  r.kind = row.kind;
  for (const auto& at : row.paths) {
    r.sources.push_back({siteName(at.site), catalog::sourceURL(row, at), std::string(row.sha256),
                         row.size, prefixOf(row.kind), row.size > 0 ? 0 : row.maxBytes});
  }
  return r;
}

Result<std::optional<MirrorRelease>> devMirrorRelease(std::string_view text, std::string_view key,
                                                      const catalog::PinnedRelease& row) {
  auto doc = json::parse(text);
  if (!doc) return fail(wrapf("镜像测试文件无法解析：%w", doc.error()));
  const json::Value& v = *doc;
  if (!v.is_object() || !v.contains("releases") || !v["releases"].is_array())
    return fail("镜像测试文件应为 {\"releases\":[...]}");
  for (const auto& rel : v["releases"]) {
    if (!rel.is_object() || rel.value("key", "") != key) continue;
    auto text = [&](const char* name) -> Result<std::string> {
      if (!rel.contains(name) || !rel[name].is_string() || rel[name].get<std::string>().empty())
        return fail(fmt::format("镜像测试文件中 {} 的 {} 缺失", key, name));
      return rel[name].get<std::string>();
    };
    auto version = text("version");
    auto file = text("file");
    auto sha = text("sha256");
    if (!version) return fail(version.error());
    if (!file) return fail(file.error());
    if (!sha) return fail(sha.error());
    if (!rel.contains("urls") || !rel["urls"].is_array() || rel["urls"].empty())
      return fail(fmt::format("镜像测试文件中 {} 没有 urls", key));
    MirrorRelease r;
    r.title = std::string(row.title);
    r.version = *version;
    r.file = *file;
    r.downloadPage = std::string(row.downloadPage);
    r.kind = row.kind;
    const int64_t size = rel.value("size", int64_t{0});
    // Without a size a test row is bounded like the table's row of the same
    // component: by its own "maxBytes", else by the row's limit or twice its size.
    int64_t maxBytes = 0;
    if (size <= 0) {
      maxBytes = rel.value("maxBytes", int64_t{0});
      if (maxBytes <= 0) maxBytes = row.maxBytes > 0 ? row.maxBytes : 2 * row.size;
    }
    int n = 0;
    for (const auto& u : rel["urls"]) {
      if (!u.is_string()) return fail(fmt::format("镜像测试文件中 {} 的 urls 应为文本", key));
      r.sources.push_back({fmt::format("下载源 {}", ++n), u.get<std::string>(), *sha, size,
                           prefixOf(row.kind), maxBytes});
    }
    return std::optional<MirrorRelease>(std::move(r));
  }
  return std::optional<MirrorRelease>();
}

AfterMirror afterMirror(const Status& result, bool wingetPresent) {
  if (result) return AfterMirror::Done;
  if (result.error().is(errCancelled())) return AfterMirror::Stop;
  return wingetPresent ? AfterMirror::UseWinget : AfterMirror::NoOtherRoute;
}

InstallCommand mirrorInstallCommand(catalog::PinnedKind kind, const std::string& file,
                                    const std::string& gitRoot) {
  switch (kind) {
    case catalog::PinnedKind::WindowsInstallerPackage:
      return {"msiexec", {"/i", file, "/qn", "/norestart"}};
    case catalog::PinnedKind::PortableGit:
      return {file, {"-y", "-o" + gitRoot}};
    case catalog::PinnedKind::PythonInstaller:
      break;
  }
  // Without the launcher setting the installer asks for administrator rights.
  return {file,
          {"/quiet", "InstallAllUsers=0", "PrependPath=1", "Include_launcher=1",
           "InstallLauncherAllUsers=0", "Include_test=0"}};
}

Result<std::string> userGitRoot() {
  const std::string root =
      platform::joinPath({platform::getEnvOr("LOCALAPPDATA"), "Programs", "Git"});
  // Without the local application data folder Git would unpack into the
  // current folder and a relative entry would go into the user's PATH.
  if (!platform::isAbsPath(root)) {
    return fail(
        "未找到本地应用数据目录（环境变量 LOCALAPPDATA 为空），请在正常登录的 Windows 账户中重试");
  }
  return root;
}

Status installFromMirror(Host& host, const MirrorRelease& release, Reader& in, Writer& out) {
  std::string gitRoot;
  if (release.kind == catalog::PinnedKind::PortableGit) {
    auto root = userGitRoot();
    if (!root) return fail(root.error());
    gitRoot = *root;
  }
  if (auto s = out.write(fmt::format("{} 从国内镜像下载 {} {}（已校验 SHA-256）\n", m::kHint,
                                     release.title, release.version));
      !s) {
    return s;
  }
  const std::string dir = platform::joinPath(platform::tempDir(), kDownloadFolder);
  const std::string file = platform::joinPath(dir, release.file);
  RemoveOnExit removeFile{file};
  ProgressLines progress(out, release.title);
  auto got = downloader::Download(Context(), file, downloader::kDefaultTimeout, release.sources,
                                  nullptr, [&progress](task::Event e) { progress(e); });
  if (!got) return fail(wrapf("下载失败：%w", got.error()));
  // `got` holds the checked file from here until the installer has run (and
  // is let go before `removeFile` deletes it): no other program can swap it
  // while the confirmation waits.

  const InstallCommand cmd = mirrorInstallCommand(release.kind, got->path, gitRoot);
  const bool msi = release.kind == catalog::PinnedKind::WindowsInstallerPackage;
  if (auto s = runConfirmed(
          host, cmd.program, cmd.args, in, out, {},
          msi ? std::span<const uint32_t>(kMsiRestartCodes) : std::span<const uint32_t>());
      !s) {
    return s;
  }
  if (release.kind == catalog::PinnedKind::PortableGit) {
    // Git itself works without it (Git Bash is found by its folder), so a
    // PATH that cannot be written is reported, not fatal.
    const std::string cmdDir = platform::joinPath(gitRoot, "cmd");
    if (auto added = addUserPathEntry(host, cmdDir, release.title); !added) {
      (void)out.write(fmt::format("{} {}\n", m::kHint, added.error().message()));
    }
  }
  // The installers wrote their folders into the registry PATH only; the
  // next step of this run must already find the new program.
  host.refreshPath();
  return ok();
}

}  // namespace qorin::core
