#include "base/strings.h"
#include "catalog/addresses.h"
#include "core/confirm.h"
#include "core/flutter.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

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

Status addWindowsUserPath(Host& host, const std::string& folder, Writer& out) {
  auto added = addUserPathEntry(host, folder, "Flutter");
  if (!added) return fail(added.error());
  if (!*added) return ok();
  return out.write(std::string(m::kHint) +
                   " 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
}

Result<bool> addUserPathEntry(Host& host, const std::string& folder, std::string_view what) {
  // The registry API in UTF-16 keeps every entry as the user wrote it; the
  // reg tool's console text would pass through the code page (936 on a
  // Chinese system), which turns folder names such as "学习" into others.
  auto current = host.readUserPath();
  if (!current) return fail(wrapf("读取用户 PATH 失败：%w", current.error()));
  for (const auto& entry : split(current->value, ";")) {
    if (platform::pathEntryNames(entry, folder)) return false;
  }
  platform::UserPathValue next;
  next.present = true;
  if (current->value.empty()) {
    next.value = folder;
    next.expandable = current->present && current->expandable;
  } else {
    next.value = current->value + (current->value.back() == ';' ? "" : ";") + folder;
    next.expandable = true;
  }
  if (toUTF16(next.value).size() > platform::kMaxUserPathUnits) {
    return fail(Error(
        "写入用户 PATH 失败：加入 " + std::string(what) +
        " 后用户 PATH 将超过 Windows 的长度上限（32767 个字符），未作修改；请先在系统的“环境变量”设置中删去不再使用的条目"));
  }
  if (auto s = host.writeUserPath(next); !s)
    return fail(wrapf("写入用户 PATH 失败：%w", s.error()));
  // Explorer re-reads the environment only when told; without this, programs
  // started from it keep the old PATH until the next logon.
  host.environmentChanged();
  return true;
}

Status installFlutter(Host& host, Writer& out) {
  const std::string sdk = platform::joinPath(platform::getEnvOr("LOCALAPPDATA"), "flutter");
  // Without the local application data folder the SDK would land in the
  // current folder and a relative entry would go into the user's PATH.
  if (!platform::isAbsPath(sdk)) {
    return fail(Error(
        "Flutter 安装失败：未找到本地应用数据目录（环境变量 LOCALAPPDATA 为空），请在正常登录的 Windows 账户中重试"));
  }
  const std::string bin = platform::joinPath(sdk, "bin");
  if (!platform::fileExists(platform::joinPath(bin, "flutter"))) {
    if (auto s = out.write(std::string(m::kOneClick) +
                           " 正在下载 Flutter SDK（git clone，可能需要几分钟）……\n");
        !s)
      return s;
    platform::Command clone;
    clone.program = gitCommand(host);
    clone.args = {"clone", "--depth", "1", "-b", "stable", catalog::addresses::kFlutterRepo, sdk};
    clone.in = platform::InMode::Null;
    streamTo(clone, out);
    auto res = host.run(clone);
    if (!res) return fail(wrapf("Flutter 下载失败（网络或 Git 问题）：%w", res.error()));
    if (res->code != 0) {
      return fail(wrapf("Flutter 下载失败（网络或 Git 问题）：%w",
                        Error(platform::exitStatusText(res->code))));
    }
  }
  return addWindowsUserPath(host, bin, out);
}

}  // namespace qorin::core
