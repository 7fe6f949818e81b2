/*
 * Implements a cancel signal on a reference-counted state, so copies of a Context share one flag,
 * deadline and set of callbacks. Cancelling sets the flag and runs the callbacks; a child follows
 * its parent through such a callback. Deadlines trigger nothing and are compared with the clock on
 * each query.
 */
#include "base/cancel.h"

#include <map>
#include <vector>

namespace qorin {

namespace {

// The user stopped a running operation (Ctrl+C, closing the program): the
// one cancellation error, in words that fit an interruption rather than a
// declined prompt.
const Error& cancelledContext() {
  static const Error e = Error::wrap("操作已取消", errCancelled());
  return e;
}

}  // namespace

struct Context::State {
  std::atomic<bool> cancelled{false};
  std::optional<Clock::time_point> deadline;
  std::mutex mu;
  std::map<size_t, std::function<void()>> callbacks;
  size_t nextId = 1;
  std::vector<Registration> parentLinks;

  void fire() {
    // The exchange lets one caller through, so the callbacks run once however many threads cancel.
    if (cancelled.exchange(true)) return;
    std::map<size_t, std::function<void()>> cbs;
    {
      std::lock_guard lock(mu);
      // Taken out under the lock but run outside it: a callback that registers another or drops a
      // Registration locks mu again and would deadlock.
      cbs.swap(callbacks);
    }
    for (auto& [id, fn] : cbs) fn();
  }
};

struct Context::Registration::State {
  std::weak_ptr<Context::State> ctx;
};

Context::Registration::~Registration() {
  if (!state_) return;
  if (auto ctx = state_->ctx.lock()) {
    std::lock_guard lock(ctx->mu);
    ctx->callbacks.erase(id_);
  }
}

Context::Context() : state_(std::make_shared<State>()) {}

Context Context::withTimeout(std::chrono::milliseconds timeout) {
  Context c;
  c.state_->deadline = Clock::now() + timeout;
  return c;
}

Context Context::child(std::optional<std::chrono::milliseconds> timeout) const {
  Context c;
  c.state_->deadline = state_->deadline;
  if (timeout) {
    auto d = Clock::now() + *timeout;
    // The earlier deadline wins: 5 s left on the parent and a timeout of 10 s give the child 5 s.
    if (!c.state_->deadline || d < *c.state_->deadline) c.state_->deadline = d;
  }
  // Weak, so that the parent's callback does not keep an abandoned child alive.
  std::weak_ptr<State> weak = c.state_;
  c.state_->parentLinks.push_back(onCancel([weak] {
    if (auto s = weak.lock()) s->fire();
  }));
  return c;
}

void Context::cancel() const { state_->fire(); }

bool Context::cancelled() const {
  return state_->cancelled.load() || (state_->deadline && Clock::now() >= *state_->deadline);
}

std::optional<Context::Clock::time_point> Context::deadline() const { return state_->deadline; }

Status Context::err() const {
  if (state_->cancelled.load()) return fail(cancelledContext());
  if (state_->deadline && Clock::now() >= *state_->deadline) return fail(errDeadlineExceeded());
  return ok();
}

Context::Registration Context::onCancel(std::function<void()> fn) const {
  Registration reg;
  {
    std::lock_guard lock(state_->mu);
    // Checked under mu, which fire() takes after setting the flag: either the flag is seen here
    // and fn runs below, or fn is stored before fire() empties the map.
    if (!state_->cancelled.load()) {
      reg.state_ = std::make_shared<Registration::State>();
      reg.state_->ctx = state_;
      reg.id_ = state_->nextId++;
      state_->callbacks.emplace(reg.id_, std::move(fn));
      return reg;
    }
  }
  fn();
  return reg;
}

const Error& errDeadlineExceeded() {
  static const Error e("操作超时", ErrorKind::Timeout);
  return e;
}

}  // namespace qorin
