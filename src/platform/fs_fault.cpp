#include "platform/fs_fault.h"

#include <atomic>
#include <mutex>

namespace qorin::platform::fsfault {

namespace {

struct Plan {
  Op op = Op::Write;
  std::optional<Error> error;
  int skip = 0;
  int times = 0;
  int failed = 0;
};

std::atomic<bool> armed{false};
std::mutex mu;
Plan plan;

}  // namespace

void arm(Op op, Error error, int skip, int times) {
  std::lock_guard lock(mu);
  plan = Plan{op, std::move(error), skip, times, 0};
  armed.store(true);
}

void disarm() {
  std::lock_guard lock(mu);
  plan = Plan{};
  armed.store(false);
}

int failures() {
  std::lock_guard lock(mu);
  return plan.failed;
}

std::optional<Error> check(Op op) {
  if (!armed.load(std::memory_order_relaxed)) return std::nullopt;
  std::lock_guard lock(mu);
  if (!plan.error || plan.op != op) return std::nullopt;
  if (plan.skip > 0) {
    --plan.skip;
    return std::nullopt;
  }
  if (plan.times == 0) return std::nullopt;
  if (plan.times > 0) --plan.times;
  ++plan.failed;
  return plan.error;
}

}  // namespace qorin::platform::fsfault
