#include "base/strings.h"
#include "core/vscode.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

Result<std::string> findVSCode(Host& host) {
  if (auto p = host.lookPath("code")) return *p;
  const struct {
    const char* var;
    std::vector<std::string_view> rest;
  } places[] = {
      {"LOCALAPPDATA", {"Programs", "Microsoft VS Code", "bin", "code.cmd"}},
      {"ProgramFiles", {"Microsoft VS Code", "bin", "code.cmd"}},
  };
  for (const auto& p : places) {
    const std::string root = platform::getEnvOr(p.var);
    // Without the variable the path would be relative to the current folder,
    // which is no place to pick a program from.
    if (root.empty()) continue;
    std::vector<std::string_view> parts{root};
    parts.insert(parts.end(), p.rest.begin(), p.rest.end());
    const std::string candidate = platform::joinPath(parts);
    if (platform::fileExists(candidate)) return candidate;
  }
  return fail("未找到 VS Code", ErrorKind::NotFound);
}

platform::Command runVSCode(const std::string& path, const std::vector<std::string>& args) {
  // The launcher is normally bin\code.cmd. The process layer runs a .cmd
  // script through cmd.exe /d /v:off /s /c with every argument quoted and
  // "%" broken up, so a file name holding & ^ % ( ) ! reaches VS Code
  // literally and never becomes command text.
  platform::Command cmd;
  cmd.program = path;
  cmd.args = args;
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  return cmd;
}

void setupVSCodeChinese(Host& host, Writer& out) {
  auto code = findVSCode(host);
  if (!code) return;
  auto res =
      host.run(runVSCode(*code, {"--install-extension", "MS-CEINTL.vscode-language-pack-zh-hans"}));
  if (!res || res->code != 0) {
    (void)out.write(std::string(m::kHint) +
                    " 中文语言包安装未成功，可稍后在 VS Code 扩展市场手动安装。\n");
    return;
  }
  if (setVSCodeLocale("zh-cn")) {
    (void)out.write(std::string(m::kHint) + " 已为 VS Code 安装中文语言包并设为中文界面。\n");
  } else {
    (void)out.write(std::string(m::kHint) +
                    " 已安装中文语言包；首次启动 VS Code 时按提示切换中文即可。\n");
  }
}

Status setVSCodeLocale(std::string_view locale) {
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  const std::string dir = platform::joinPath(*home, ".vscode");
  const std::string path = platform::joinPath(dir, "argv.json");
  // argv.json is JSON with comments that VS Code and the user edit: it is
  // searched and inserted into as text, never re-encoded.
  auto text = platform::readFile(path);
  // Only a file that is not there starts empty: one that is locked or
  // denied is still the user's, and writing would replace it.
  if (!text && text.error().kind() != ErrorKind::NotFound) return fail(text.error());
  if (text) {
    if (text->find("\"locale\"") != std::string::npos) return ok();
    if (size_t brace = text->find('{'); brace != std::string::npos) {
      text->insert(brace + 1, "\n\t\"locale\": \"" + std::string(locale) + "\",");
      return platform::writeFileAtomic(path, *text, 0600);
    }
  }
  if (auto s = platform::mkdirAll(dir, 0700); !s) return s;
  return platform::writeFileAtomic(path, "{\n\t\"locale\": \"" + std::string(locale) + "\"\n}\n",
                                   0600);
}

}  // namespace qorin::core
