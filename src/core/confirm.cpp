#include <algorithm>

#include "base/strings.h"
#include "catalog/components.h"
#include "catalog/markers.h"
#include "core/confirm.h"
#include "platform/env.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

constexpr size_t kMaxAnswer = 64 * 1024;

// APPINSTALLER_CLI_ERROR_UPDATE_NOT_APPLICABLE: installed, no newer version.
constexpr uint32_t kWingetAlreadyInstalled = 0x8A15002Bu;

// The three options every winget install carries, after the package id.
std::vector<std::string> wingetArgs(std::string_view id, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"install",
                                "--id",
                                std::string(id),
                                "--exact",
                                "--accept-package-agreements",
                                "--accept-source-agreements"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

void streamTo(platform::Command& cmd, Writer& out) {
  if (out.isProcessStdout()) {
    cmd.out = platform::OutMode::Inherit;
  } else {
    cmd.out = platform::OutMode::Writer;
    cmd.writer = &out;
  }
  cmd.err = platform::OutMode::AsStdout;
}

Status runConfirmed(Host& host, std::string_view name, const std::vector<std::string>& args,
                    Reader& in, Writer& out, const std::function<Status()>& beforeDone,
                    std::span<const uint32_t> alsoSuccess) {
  if (auto s = out.write("将执行：" + std::string(name) + " " + join(args, " ") + "\n"); !s)
    return s;
  if (platform::getEnvOr("QORIN_ASSUME_YES") == "1") {
    if (auto s = out.write("已通过 --yes 确认。\n"); !s) return s;
  } else {
    if (auto s = out.write("安装可能需要系统授权。输入 yes 确认："); !s) return s;
    // Only this line is consumed: a second prompt in the same run (the npm
    // retry) reads the next line of the same input.
    LineResult answer = readLine(in, kMaxAnswer);
    if (answer.status != LineResult::Line) return fail(errCancelled());
    if (trimSpace(answer.line) != "yes") return fail(errCancelled());
  }

  auto path = host.lookPath(name);
  if (!path) return fail(wrapf("命令执行失败：%w", path.error()));
  platform::Command cmd;
  cmd.program = *path;
  cmd.args = args;
  cmd.in = platform::InMode::Inherit;
  streamTo(cmd, out);
  auto res = host.run(cmd);
  if (!res) return fail(wrapf("命令执行失败：%w", res.error()));
  const bool worked = res->code == 0 || std::find(alsoSuccess.begin(), alsoSuccess.end(),
                                                  res->code) != alsoSuccess.end();
  if (!worked) return fail(wrapf("命令执行失败：%w", platform::exitStatusError(res->code)));
  if (beforeDone) {
    if (auto s = beforeDone(); !s) return s;
  }
  return out.write(std::string(m::kInstalled) + "。\n");
}

Result<PackageCommand> packageInstall(Host& host, std::string_view key) {
  if (!host.lookPath("winget"))
    return fail("未检测到 winget；请安装 Windows App Installer 或手动安装组件");
  const catalog::Component* c = catalog::findComponent(key);
  if (c != nullptr && c->installer == catalog::Installer::Winget) {
    return PackageCommand{"winget",
                          wingetArgs(c->package, {c->extraArgs.begin(), c->extraArgs.end()})};
  }
  return fail("Windows 不支持组件 " + quote(key));
}

bool isWingetAlreadyInstalled(const Error& err) {
  return err.exitCode() == kWingetAlreadyInstalled;
}

}  // namespace qorin::core
