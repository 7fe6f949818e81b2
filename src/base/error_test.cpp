/*
 * Checks that wrapping keeps a cause's identity, kind and exit code reachable while the messages
 * are joined, and that equal words do not make two errors the same.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace qorin {
namespace {

TEST(Error, WrapKeepsTheCauseReachableByIdentity) {
  Error inner = wrapf("命令执行失败：%w", errCancelled());
  // The second layer makes is() and kind() follow more than one link to reach the cancellation.
  Error outer = wrapf("Node.js 安装未成功，可稍后重试：%w", inner);
  EXPECT_EQ(outer.message(), "Node.js 安装未成功，可稍后重试：命令执行失败：用户取消操作");
  EXPECT_TRUE(outer.is(errCancelled()));
  EXPECT_EQ(outer.kind(), ErrorKind::Cancelled);
  // Same text, different error: not a cancellation.
  Error lookalike("用户取消操作");
  EXPECT_FALSE(lookalike.is(errCancelled()));
  // Each construction makes its own node, so even these two equal errors are not identical.
  EXPECT_FALSE(Error("x").is(Error("x")));
}

TEST(Error, KindAndEmptiness) {
  EXPECT_TRUE(Error().empty());
  EXPECT_EQ(Error("gone", ErrorKind::NotFound).kind(), ErrorKind::NotFound);
  Status s = fail("boom");
  // A Status is false when it holds an error; ASSERT stops the test here, since error() may not be
  // read from a success.
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "boom");
}

// The code travels through wrapping; the message never stands in for it.
TEST(Error, ExitCodeTravelsThroughWrapping) {
  const Error exited = Error::exited("exit status 0x8a15002b", 0x8A15002Bu);
  struct Case {
    const char* what;
    Error err;
    std::optional<uint32_t> code;
  } cases[] = {
      {"own", exited, 0x8A15002Bu},
      {"wrapped twice", wrapf("X：%w", wrapf("命令执行失败：%w", exited)), 0x8A15002Bu},
      {"zero is a code", Error::exited("exit status 0", 0), 0u},
      {"same words, no code", Error("exit status 0x8a15002b"), std::nullopt},
      {"wrapped plain error", wrapf("X：%w", Error("boom")), std::nullopt},
      {"empty", Error(), std::nullopt},
  };
  // The row's name is printed on a mismatch, as the loop shares one line.
  for (const auto& c : cases) EXPECT_EQ(c.err.exitCode(), c.code) << c.what;
  EXPECT_EQ(exited.message(), "exit status 0x8a15002b");
  EXPECT_EQ(exited.kind(), ErrorKind::Other);
}

}  // namespace
}  // namespace qorin
