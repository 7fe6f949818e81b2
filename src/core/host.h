// The outside world as the commands see it: program lookup on PATH and child
// processes. Tests substitute a recording fake; the real one is the platform.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/process.h"

namespace qorin::core {

class Host {
 public:
  virtual ~Host() = default;
  virtual Result<std::string> lookPath(std::string_view name);
  virtual Result<platform::ExitStatus> run(const platform::Command& cmd);
  virtual Status startDetached(const platform::Command& cmd);
};

Host& systemHost();

}  // namespace qorin::core
