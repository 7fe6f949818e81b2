#include <fmt/format.h>

#include <algorithm>

#include "base/strings.h"
#include "core/app.h"
#include "core/docs.h"
#include "core/vscode.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// cmd.exe reads at most this many characters of a command line; the launcher
// VS Code puts on PATH (code.cmd) runs through it, and a longer line starts a
// window that fails while the start itself succeeds.
constexpr size_t kCmdExeLineLimit = 8191;

// Whether starting the launcher with `args` fits. Measured over the whole
// line the process layer hands to cmd.exe, in its UTF-16 characters.
bool fitsLauncherLine(const std::string& launcher, const std::vector<std::string>& args) {
  if (!platform::isCmdScript(launcher)) return true;
  auto line = platform::cmdScriptCommandLine(launcher, args);
  // A name that cannot be passed safely fails the start with its own message.
  if (!line) return true;
  return toUTF16("cmd.exe " + *line).size() <= kCmdExeLineLimit;
}

}  // namespace

Result<std::vector<std::string>> collectMarkdown(const std::string& folder) {
  std::vector<std::string> docs;
  for (const std::string& dir : {folder, platform::joinPath(folder, "docs")}) {
    // Listed directly, never through a pattern: a folder named "[v1]" or
    // holding "*" is searched like any other.
    auto entries = platform::readDir(dir);
    if (!entries) continue;
    for (const auto& e : *entries) {
      if (!e.name.ends_with(".md")) continue;
      const std::string path = platform::joinPath(dir, e.name);
      auto info = platform::stat(path);  // a link counts as what it points to
      if (!info || info->isDir) continue;
      docs.push_back(platform::cleanPath(path));
    }
  }
  std::sort(docs.begin(), docs.end());
  return docs;
}

Status App::Docs(std::string_view dir, Writer& out) {
  const std::string folder = dir.empty() ? "." : std::string(dir);
  if (!platform::stat(folder)) return fail("目录不存在：" + folder);
  host().refreshPath();

  auto code = findVSCode(host());
  if (!code) {
    if (auto s = out.write(std::string(m::kHint) + " 未检测到 VS Code，正在先安装……\n"); !s)
      return s;
    StringReader yes("yes\n");
    if (auto s = Install("vscode", yes, out); !s)
      return fail(wrapf("VS Code 安装未成功：%w", s.error()));
    code = findVSCode(host());
    if (!code) return fail("VS Code 刚装好尚未加入 PATH，请重启本工具后再试");
  }

  auto docs = collectMarkdown(folder);
  if (!docs) return fail(docs.error());
  if (docs->empty()) return fail("目录里没有 Markdown 文档（*.md）：" + folder);
  std::vector<std::string> absolute;
  for (const auto& d : *docs) {
    auto a = platform::absPath(d);
    if (!a) return fail(a.error());
    absolute.push_back(*a);
  }
  if (!fitsLauncherLine(*code, absolute)) {
    return fail(fmt::format(
        "找到 {} 个 Markdown 文档，但它们的路径合起来超出了 Windows 命令行的长度上限（{} 个字符），无法一次交给 VS Code 打开。请把文档分到几个文件夹里分别打开，或在 VS Code 里用“打开文件夹”直接打开：{}",
        docs->size(), kCmdExeLineLimit, folder));
  }
  platform::Command cmd = runVSCode(*code, absolute);
  cmd.dir = folder;
  if (auto s = host().startDetached(cmd); !s)
    return fail(wrapf("打开 VS Code 失败：%w", s.error()));
  return out.write(fmt::format("{} 已用 VS Code 打开 {} 个需求文档。\n", m::kHint, docs->size()));
}

}  // namespace qorin::core
