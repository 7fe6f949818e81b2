#include "base/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qorin {
namespace {

TEST(Context, CancelFromAnotherThreadRunsCallbacksOnce) {
  Context ctx;
  std::atomic<int> fired{0};
  auto reg = ctx.onCancel([&] { ++fired; });
  EXPECT_TRUE(ctx.err());
  std::thread t([&] {
    ctx.cancel();
    ctx.cancel();
  });
  t.join();
  EXPECT_EQ(fired.load(), 1);
  ASSERT_FALSE(ctx.err());
  EXPECT_TRUE(ctx.err().error().is(errCancelled()));
  // Registering after the fact runs at once.
  auto late = ctx.onCancel([&] { ++fired; });
  EXPECT_EQ(fired.load(), 2);
}

TEST(Context, UnregisteredCallbackDoesNotRun) {
  Context ctx;
  bool fired = false;
  {
    auto reg = ctx.onCancel([&] { fired = true; });
  }
  ctx.cancel();
  EXPECT_FALSE(fired);
}

TEST(Context, DeadlineAndChildren) {
  Context parent;
  Context child = parent.child(std::chrono::milliseconds(0));
  EXPECT_TRUE(child.cancelled());
  ASSERT_FALSE(child.err());
  EXPECT_TRUE(child.err().error().is(errDeadlineExceeded()));

  Context live = parent.child();
  EXPECT_FALSE(live.cancelled());
  parent.cancel();
  EXPECT_TRUE(live.cancelled());
}

// Callers tell a cancellation from a failure by one error only; what the
// user reads stays as it was: a declined prompt and a stopped operation
// keep their own words, and running out of time is no cancellation.
TEST(Context, EveryCancellationIsTheOneErrorInItsOwnWords) {
  Context stopped;
  stopped.cancel();
  Context parent;
  Context child = parent.child();
  parent.cancel();
  const Context late = Context().child(std::chrono::milliseconds(0));
  struct Case {
    const char* name;
    Error error;
    std::string message;
    bool cancellation;
  } cases[] = {
      {"declined prompt", errCancelled(), "用户取消操作", true},
      {"cancelled context", stopped.err().error(), "操作已取消", true},
      {"child of a cancelled context", child.err().error(), "操作已取消", true},
      {"wrapped", wrapf("下载失败：%w", stopped.err().error()), "下载失败：操作已取消", true},
      {"deadline", late.err().error(), "操作超时", false},
      {"same words, other error", Error("操作已取消"), "操作已取消", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.is(errCancelled()), c.cancellation);
    EXPECT_EQ(c.error.kind() == ErrorKind::Cancelled, c.cancellation);
  }
}

}  // namespace
}  // namespace qorin
