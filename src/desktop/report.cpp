#include "desktop/report.h"

#include "desktop/task.h"
#include "platform/fs.h"

namespace qorin::desktop {

Result<std::string> loadReport(const Locate& locate) {
  auto cli = locate();
  if (!cli) return fail(cli.error());
  platform::Command cmd = hiddenCommand(*cli, {"report"});
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Capture;
  auto res = platform::run(cmd);
  if (!res) return fail(res.error());
  if (res->code != 0) {
    std::string why(res->errOutput.empty() ? platform::exitStatusText(res->code) : res->errOutput);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    return fail("无法生成诊断信息：" + why);
  }
  return res->output;
}

std::string withCRLF(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string reportFileBytes(std::string_view text) { return "\xEF\xBB\xBF" + withCRLF(text); }

Status saveReport(const std::string& path, std::string_view text) {
  // A file the user keeps to hand on: readable like any document they save.
  return platform::writeFileAtomic(path, reportFileBytes(text), 0644);
}

}  // namespace qorin::desktop
