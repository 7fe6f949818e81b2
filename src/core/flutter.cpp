#include "base/strings.h"
#include "core/addresses.h"
#include "core/installer.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"

namespace qorin::core {

namespace {

// A Git installed earlier in this run may not be on our PATH yet.
std::string gitCommand(Host& host) {
  if (auto p = host.lookPath("git")) return *p;
  const std::string candidates[] = {
      platform::joinPath({platform::getEnvOr("ProgramFiles"), "Git", "cmd", "git.exe"}),
      platform::joinPath({platform::getEnvOr("LOCALAPPDATA"), "Programs", "Git", "cmd", "git.exe"}),
  };
  for (const auto& c : candidates) {
    if (platform::isAbsPath(c) && platform::fileExists(c)) return c;
  }
  return "git";
}

}  // namespace

std::string parseRegQueryValue(std::string_view output) {
  for (const auto& line : split(output, "\n")) {
    const size_t expand = line.find("REG_EXPAND_SZ");
    const size_t plain = line.find("REG_SZ");
    size_t at = std::string::npos, len = 0;
    if (expand != std::string::npos && (plain == std::string::npos || expand < plain)) {
      at = expand;
      len = 13;
    } else if (plain != std::string::npos) {
      at = plain;
      len = 6;
    }
    if (at != std::string::npos) return std::string(trimSpace(std::string_view(line).substr(at + len)));
  }
  return {};
}

Status addWindowsUserPath(Host& host, const std::string& folder, Writer& out) {
  auto reg = host.lookPath("reg");
  if (!reg) return fail(wrapf("读取用户 PATH 失败：%w", reg.error()));
  platform::Command query;
  query.program = *reg;
  query.args = {"query", "HKCU\\Environment", "/v", "Path"};
  query.in = platform::InMode::Null;
  query.out = platform::OutMode::Capture;
  query.err = platform::OutMode::AsStdout;
  auto read = host.run(query);
  if (!read) return fail(wrapf("读取用户 PATH 失败：%w", read.error()));
  if (read->code != 0) return fail(wrapf("读取用户 PATH 失败：%w", Error(platform::exitStatusText(read->code))));

  const std::string current = parseRegQueryValue(platform::decodeConsoleOutput(read->output));
  for (const auto& entry : split(current, ";")) {
    if (toLower(trimSpace(entry)) == toLower(folder)) return ok();
  }
  // "?" cannot occur in a Windows path: it is what a lossy code-page
  // conversion of the tool's output leaves. Writing that back would destroy
  // the user's other PATH entries.
  if (current.find('?') != std::string::npos) {
    return fail("读取用户 PATH 失败：输出含有无法识别的字符，为免损坏 PATH 未作修改");
  }
  std::string value = folder, type = "REG_SZ";
  if (!current.empty()) {
    value = current + (current.back() == ';' ? "" : ";") + folder;
    type = "REG_EXPAND_SZ";
  }
  platform::Command write = query;
  write.args = {"add", "HKCU\\Environment", "/v", "Path", "/t", type, "/d", value, "/f"};
  auto written = host.run(write);
  if (!written || written->code != 0) {
    Error cause = written ? Error(platform::exitStatusText(written->code)) : written.error();
    const std::string shown(written ? trimSpace(written->output) : std::string_view());
    return fail(Error::wrap("写入用户 PATH 失败：" + shown + "：" + cause.message(), cause));
  }
  // Explorer re-reads the environment only when told; without this, programs
  // started from it keep the old PATH until the next logon.
  host.environmentChanged();
  return out.write("[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
}

Status installFlutter(Host& host, Writer& out) {
  const std::string sdk = platform::joinPath(platform::getEnvOr("LOCALAPPDATA"), "flutter");
  // Without the local application data folder the SDK would land in the
  // current folder and a relative entry would go into the user's PATH.
  if (!platform::isAbsPath(sdk)) {
    return fail(Error("Flutter 安装失败：未找到本地应用数据目录（环境变量 LOCALAPPDATA 为空），请在正常登录的 Windows 账户中重试"));
  }
  const std::string bin = platform::joinPath(sdk, "bin");
  if (!platform::fileExists(platform::joinPath(bin, "flutter"))) {
    if (auto s = out.write("[一键安装] 正在下载 Flutter SDK（git clone，可能需要几分钟）……\n"); !s) return s;
    platform::Command clone;
    clone.program = gitCommand(host);
    clone.args = {"clone", "--depth", "1", "-b", "stable", addresses::kFlutterRepo, sdk};
    clone.in = platform::InMode::Null;
    streamTo(clone, out);
    auto res = host.run(clone);
    if (!res) return fail(wrapf("Flutter 下载失败（网络或 Git 问题）：%w", res.error()));
    if (res->code != 0) {
      return fail(wrapf("Flutter 下载失败（网络或 Git 问题）：%w", Error(platform::exitStatusText(res->code))));
    }
  }
  return addWindowsUserPath(host, bin, out);
}

}  // namespace qorin::core
