#include "base/error.h"

#include <gtest/gtest.h>

namespace qorin {
namespace {

TEST(Error, WrapKeepsTheCauseReachableByIdentity) {
  Error inner = wrapf("命令执行失败：%w", errCancelled());
  Error outer = wrapf("Node.js 安装未成功，可稍后重试：%w", inner);
  EXPECT_EQ(outer.message(), "Node.js 安装未成功，可稍后重试：命令执行失败：用户取消操作");
  EXPECT_TRUE(outer.is(errCancelled()));
  EXPECT_EQ(outer.kind(), ErrorKind::Cancelled);
  // Same text, different error: not a cancellation.
  Error lookalike("用户取消操作");
  EXPECT_FALSE(lookalike.is(errCancelled()));
  EXPECT_FALSE(Error("x").is(Error("x")));
}

TEST(Error, KindAndEmptiness) {
  EXPECT_TRUE(Error().empty());
  EXPECT_EQ(Error("gone", ErrorKind::NotFound).kind(), ErrorKind::NotFound);
  Status s = fail("boom");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "boom");
}

}  // namespace
}  // namespace qorin
