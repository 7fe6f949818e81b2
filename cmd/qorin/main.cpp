// qorin: the console program. Every function is a sub-command.
#include <string>
#include <vector>

#include "base/strings.h"
#include "cli/cli.h"
#include "core/app.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

int qorinMain(const std::vector<std::string>& args) {
  qorin::cli::announceVersion();
  // Ctrl+C ends the installers we started, not only us.
  qorin::platform::endChildrenOnInterrupt();
  qorin::core::App app = qorin::core::New();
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
