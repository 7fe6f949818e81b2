#include <fmt/format.h>

#include <cctype>
#include <optional>

#include "base/strings.h"
#include "catalog/addresses.h"
#include "core/app.h"
#include "catalog/components.h"
#include "core/confirm.h"
#include "core/flutter.h"
#include "core/gitbash.h"
#include "core/probe.h"
#include "core/vscode.h"
#include "core/mirrors.h"
#include "core/mirror.h"
#include "platform/path.h"
#include "platform/process.h"
#include "sources/sources.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// The lines of npm's output that explain an agent which does not start: its
// errors and what it says about install scripts. Kept while the output
// streams on to the user.
class NPMNotes : public Writer {
 public:
  explicit NPMNotes(Writer& out) : out_(out) {}
  Status write(std::string_view data) override {
    for (char c : data) {
      if (c != '\n') {
        // A line this long is no short note; it is still shown above.
        if (partial_.size() < kMaxLine) partial_ += c;
        continue;
      }
      keepIfNote(partial_);
      partial_.clear();
    }
    return out_.write(data);
  }
  // npm's notes of the last run, on one line; empty when it said nothing
  // that explains a failure.
  std::string said() {
    keepIfNote(partial_);
    partial_.clear();
    return oneLine(join(notes_, " "), kMaxSaid);
  }
  void clear() {
    notes_.clear();
    partial_.clear();
  }

 private:
  static constexpr size_t kMaxLine = 400;
  static constexpr size_t kMaxNotes = 2;
  static constexpr size_t kMaxSaid = 300;
  void keepIfNote(std::string_view line) {
    line = trimSpace(line);
    if (notes_.size() >= kMaxNotes || line.size() >= kMaxLine) return;
    const bool error = line.starts_with("npm error") || line.starts_with("npm ERR!");
    const bool scripts = (line.starts_with("npm warn") || line.starts_with("npm WARN")) &&
                         containsFold(line, "script");
    if (error || scripts) notes_.emplace_back(line);
  }
  Writer& out_;
  std::string partial_;
  std::vector<std::string> notes_;
};

// A question to npm whose answer is its standard output (not shown to the
// user).
Result<platform::ExitStatus> askNPM(Host& host, const std::string& npm,
                                    std::vector<std::string> args) {
  platform::Command q;
  q.program = npm;
  q.args = std::move(args);
  q.in = platform::InMode::Null;
  q.out = platform::OutMode::Capture;
  q.err = platform::OutMode::Null;
  return host.run(q);
}

// npm 11 lets a package's install scripts run only when allowed by name
// (and warns), and stricter settings skip them; the agents put their native
// program in place from their own postinstall script. Whether this npm knows
// the setting is asked of npm itself: its install command lists the option.
bool npmAllowsScripts(Host& host, const std::string& npm) {
  auto res = askNPM(host, npm, {"install", "--help"});
  if (!res) return false;
  constexpr std::string_view kOption = "--allow-scripts";
  const std::string& text = res->output;
  for (size_t at = text.find(kOption); at != std::string::npos; at = text.find(kOption, at + 1)) {
    const size_t end = at + kOption.size();
    // Not part of a longer option's name ("--allow-scripts-pending").
    if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                text[end] == '-' || text[end] == '_'))
      return true;
  }
  return false;
}

// The folder of npm's global commands: the prefix itself on Windows, its bin
// folder elsewhere. nullopt when npm does not answer with an absolute path.
std::optional<std::string> npmCommandFolder(Host& host, const std::string& npm) {
  auto res = askNPM(host, npm, {"prefix", "-g"});
  if (!res || res->code != 0) return std::nullopt;
  // The answer is npm's last line: a command interpreter may echo a line of
  // npm's script before it.
  std::string folder;
  for (const auto& line : split(res->output, "\n")) {
    if (!trimSpace(line).empty()) folder = trimSpace(line);
  }
  if (!platform::isAbsPath(folder)) return std::nullopt;
  return platform::kWindowsPaths ? folder : platform::joinPath(folder, "bin");
}

// npm can report success for a package whose program does not start: a part
// for this system missing from the mirror or not put in place, or npm's
// folder not on the PATH.
Status agentStarts(Host& host, const catalog::Component& pkg, const std::string& npm,
                   const std::string& npmSaid, Writer& out) {
  host.refreshPath();
  if (commandAnswers(host, pkg.key)) return ok();
  // A Node.js from a zip archive or a version manager leaves npm's global
  // folder off the PATH: the agent is there and only needs the folder.
  if (auto folder = npmCommandFolder(host, npm);
      folder && commandAnswers(host, platform::joinPath(*folder, pkg.key))) {
    if (!host.hasUserEnvironment()) {
      return fail(std::string(pkg.name) + " 已安装到 npm 的全局目录 " + *folder +
                  "，但该目录不在 PATH 中；请把它加入 PATH，然后重启本工具。");
    }
    auto added = addUserPathEntry(host, *folder, pkg.name);
    if (!added) {
      return fail(wrapf(std::string(pkg.name) + " 已安装到 npm 的全局目录 " + *folder +
                            "，但该目录不在 PATH 中，加入失败：%w",
                        added.error()));
    }
    host.refreshPath();
    // Already among the user's entries: a restart finds it, nothing to say.
    if (!*added) return ok();
    return out.write(std::string(m::kHint) + " " + std::string(pkg.name) +
                     " 已安装到 npm 的全局目录 " + *folder +
                     "，该目录不在 PATH 中，已把它加入用户 PATH；重启本工具后 " +
                     std::string(pkg.key) + " 命令即可使用。\n");
  }
  const std::string reported = npmSaid.empty() ? "" : "（npm 报告：" + npmSaid + "）";
  return fail(
      std::string(pkg.name) + " 的安装包已下载，但程序无法启动" + reported +
      "。可能原因：安装包中缺少适用于本系统的部分，或安装目录不在 PATH 中。请改用官方源重新安装（qorin sources set npm " +
      catalog::addresses::kPublicNPMRegistry + " 后再安装一次），然后重启本工具。");
}

Status installNPM(Host& host, const catalog::Component& pkg, const std::string& registry,
                  Reader& in, Writer& out) {
  auto npm = host.lookPath("npm");
  if (!npm) return fail("请先安装 Node.js/npm");
  // Only the agent's own package: its dependencies keep npm's policy.
  const bool allowScripts = npmAllowsScripts(host, *npm);
  auto args = [&](std::string_view reg) {
    std::vector<std::string> a{"install", "-g", std::string(pkg.package), "--registry",
                               std::string(reg)};
    if (allowScripts) a.push_back("--allow-scripts=" + std::string(pkg.package));
    return a;
  };
  NPMNotes notes(out);
  // A program that does not start ends the install with its own message:
  // retrying the download would not change the PATH or this system.
  bool startFailed = false;
  auto check = [&]() -> Status {
    auto s = agentStarts(host, pkg, *npm, notes.said(), out);
    startFailed = !s;
    return s;
  };
  auto first = runConfirmed(host, "npm", args(registry), in, notes, check);
  if (first) return ok();
  if (first.error().is(errCancelled()) || startFailed) return first;
  if (auto s = out.write(std::string(m::kHint) +
                         " 国内源安装未成功，正在改用官方源重试……\n[详情] 国内源失败原因：" +
                         first.error().message() + "\n");
      !s) {
    return s;
  }
  notes.clear();
  auto retry =
      runConfirmed(host, "npm", args(catalog::addresses::kPublicNPMRegistry), in, notes, check);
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
