// A hidden child process whose standard output and standard error come back
// on two separate pipes.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "base/io.h"
#include "platform/process.h"

namespace qorin::desktop {

class Child {
 public:
  virtual ~Child() = default;
  virtual Reader& out() = 0;
  virtual Reader& err() = 0;
  // Waits for the child to end; its exit code (all 32 bits on Windows).
  virtual Result<uint32_t> wait() = 0;
};

// Starts cmd.program with cmd.args in this process's folder and environment.
// Standard input is the null device, or with InMode::Data a pipe that gets
// cmd.inData and is then closed. The child inherits its three standard
// handles and nothing else, so each stream ends when this child ends.
Result<std::unique_ptr<Child>> startChild(const platform::Command& cmd);

}  // namespace qorin::desktop
