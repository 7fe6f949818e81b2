// Running an installer the user confirmed, and the winget command that
// installs a component.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"
#include "platform/process.h"

namespace qorin::core {

// Echoes the command, asks for "yes" unless QORIN_ASSUME_YES is "1", runs it
// with its output streamed to `out` and reports the result. A missing or
// declined confirmation returns errCancelled() itself.
// `beforeDone`, when given, runs after the program ended well and before
// "安装完成" is printed; its failure is returned as it is. `alsoSuccess` lists
// exit codes besides 0 that mean the install worked.
Status runConfirmed(Host& host, std::string_view name, const std::vector<std::string>& args,
                    Reader& in, Writer& out, const std::function<Status()>& beforeDone = {},
                    std::span<const uint32_t> alsoSuccess = {});

struct PackageCommand {
  std::string name;
  std::vector<std::string> args;
};
Result<PackageCommand> packageInstall(Host& host, std::string_view key);

// True when the error (or a cause) carries winget's exit code 0x8A15002B:
// the package is already installed and has no upgrade.
bool isWingetAlreadyInstalled(const Error& err);

// Output of a child as `out` receives it: the process's own stdout handle
// directly when that is the writer, else a pipe copied into the writer;
// standard error goes to the same place, in the order written.
void streamTo(platform::Command& cmd, Writer& out);

}  // namespace qorin::core
