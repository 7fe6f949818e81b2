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
  EXPECT_TRUE(ctx.err().error().is(errContextCanceled()));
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

}  // namespace
}  // namespace qorin
