// Starting an agent in a project folder, in this console or a window of its
// own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"

namespace qorin::core {

// True when `out` is this process's standard output and that is a console.
bool isConsole(const Writer& out);
// In the console: attached, waited for, a non-zero exit is the error.
// Otherwise: a console window of its own, not waited for.
// `extraEnv` ("NAME=value") is added to the agent's environment.
Status runInteractive(Host& host, Writer& out, bool console, std::string_view name,
                      const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv = {});
// A folder on a network path (\\server\share) when the agent is a command
// script: refused with what to do instead.
Status refuseNetworkFolder(std::string_view tool, const std::string& program,
                           const std::string& absFolder);
// The environment without TERM=dumb (name and value in any letter case).
std::vector<std::string> sanitizeTerm(const std::vector<std::string>& env);

}  // namespace qorin::core
