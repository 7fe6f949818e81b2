// A cancellation context: a cancel signal that any thread may raise, plus an
// optional deadline. Long-running work checks it and registers callbacks to
// abort blocking calls (an HTTP transfer, for example).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace qorin {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context();  // never cancelled until cancel() is called
  static Context withTimeout(std::chrono::milliseconds timeout);
  // A child that is cancelled with its parent and has the earlier deadline.
  Context child(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

  // Safe from any thread, also from a signal-delivery thread.
  void cancel() const;
  bool cancelled() const;  // cancelled or past the deadline
  std::optional<Clock::time_point> deadline() const;

  // The context's error: a cancellation (is(errCancelled()), in its own
  // words "操作已取消") or errDeadlineExceeded().
  // Empty Status while the context is live.
  Status err() const;

  // Runs `fn` once when the context is cancelled (immediately if it already
  // is). The returned token unregisters on destruction. Deadlines are not
  // signalled through callbacks; blocking calls poll deadline() themselves.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) noexcept = default;
    ~Registration();

   private:
    friend class Context;
    struct State;
    std::shared_ptr<State> state_;
    size_t id_ = 0;
  };
  [[nodiscard]] Registration onCancel(std::function<void()> fn) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

const Error& errDeadlineExceeded();

}  // namespace qorin
