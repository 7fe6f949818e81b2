// qorin download URL [--out FILE] [--sha256 HEX]
#include <fmt/format.h>

#include "base/url.h"
#include "core/app.h"
#include "downloader/downloader.h"
#include "task/task.h"

namespace qorin::core {

namespace {

constexpr std::chrono::seconds kDownloadTimeout{900};

// Progress lines start with "\r" and end without a newline, so each one
// overwrites the last on a console.
void printEvent(Writer& out, const task::Event& e) {
  if (e.Type == "progress") {
    if (e.BytesTotal <= 0) {
      (void)out.write(fmt::format("\r{}: {} bytes", e.Stage, e.BytesDone));
    } else {
      (void)out.write(fmt::format("\r{}: {:.1f}% ({}/{} bytes)", e.Stage, e.Percent, e.BytesDone,
                                  e.BytesTotal));
    }
    return;
  }
  if (!e.Message.empty()) (void)out.write(e.Message + "\n");
}

}  // namespace

Status App::Download(const Context& ctx, std::string_view rawURL, std::string_view outFile,
                     std::string_view sha256, Writer& out) {
  if (auto u = url::parseRequestURI(rawURL); !u) return fail(u.error());
  task::FuncSink printer([&out](task::Event e) { printEvent(out, e); });
  task::Sink* target = sink ? sink : &printer;
  std::vector<downloader::Source> sources{
      {"指定下载地址", std::string(rawURL), std::string(sha256)}};
  auto got = downloader::Download(ctx, outFile, kDownloadTimeout, sources, nullptr,
                                  [target](task::Event e) { target->Publish(std::move(e)); });
  if (!got) return fail(got.error());
  return out.write(
      fmt::format("\n下载完成：{} ({} bytes, SHA-256 {})\n", got->path, got->bytes, got->sha256));
}

}  // namespace qorin::core
