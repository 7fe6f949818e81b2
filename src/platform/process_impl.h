// What the two systems' running children share: the threads that write the
// input and read the piped streams.
#pragma once

#include <thread>
#include <vector>

#include "platform/process.h"

namespace qorin::platform {

struct Process::Impl {
  virtual ~Impl() { joinStreams(); }
  // Reaps the child after the streams have ended.
  virtual Result<uint32_t> wait() = 0;
  virtual void kill() = 0;

  void joinStreams() {
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
  }

  std::vector<std::thread> threads;
  bool waited = false;
};

}  // namespace qorin::platform
