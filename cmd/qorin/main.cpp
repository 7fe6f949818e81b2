// qorin: the console program. Every function is a sub-command.
#include <string>
#include <vector>

#include "base/strings.h"
#include "cli/cli.h"
#include "core/app.h"
#include "platform/console.h"
#include "platform/process.h"

#ifdef QORIN_TEST_MIRROR_ROWS
#include "catalog/components.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#endif

namespace {

#ifdef QORIN_TEST_MIRROR_ROWS
// Test builds only: the pinned installers' rows come from mirror-rows.json
// beside the program, and without that file there are none, so a test never
// reaches a real mirror. The product build has no such seam.
class TestRowsHost : public qorin::core::Host {
 public:
  qorin::Result<std::optional<qorin::core::MirrorRelease>> mirrorRelease(
      std::string_view key) override {
    const qorin::catalog::Component* c = qorin::catalog::findComponent(key);
    auto exe = qorin::platform::executablePath();
    if (c == nullptr || c->pinned == nullptr || !exe) return std::nullopt;
    const std::string rows =
        qorin::platform::joinPath(qorin::platform::dirName(*exe), "mirror-rows.json");
    if (!qorin::platform::fileExists(rows)) return std::nullopt;
    auto text = qorin::platform::readFile(rows);
    if (!text) return qorin::fail(text.error());
    return qorin::core::devMirrorRelease(*text, key, *c->pinned);
  }
};
#endif

int qorinMain(const std::vector<std::string>& args) {
  qorin::cli::announceVersion();
  // Ctrl+C ends the installers we started, not only us.
  qorin::platform::endChildrenOnInterrupt();
#ifdef QORIN_TEST_MIRROR_ROWS
  static TestRowsHost host;
  qorin::core::App app(host);
#else
  qorin::core::App app = qorin::core::New();
#endif
  return qorin::cli::run(args, app,
                         {qorin::platform::stdinReader(), qorin::platform::stdoutWriter(),
                          qorin::platform::stderrWriter()});
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::wstring_view w(argv[i]);
    args.push_back(qorin::fromUTF16(
        std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size())));
  }
  return qorinMain(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qorinMain(args);
}
#endif
