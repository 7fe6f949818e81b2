#include "agentfiles/private_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::agentfiles {
namespace {

using testing::exists;
using testing::readText;
using testing::writeText;

constexpr char kSecret[] = "sk-SECRET-9f3c2a71e5";

TEST(PrivateFile, FailedRenameRemovesTheTemporaryFile) {
  testing::TempDir dir;
  const std::string target = dir.file("auth.json");
  // A folder with content cannot be replaced by a file.
  ASSERT_TRUE(platform::mkdirAll(platform::joinPath(target, "keep")));
  auto s = writePrivateFile(target, kSecret);
  ASSERT_FALSE(s.has_value());
  EXPECT_FALSE(exists(target + ".tmp"));
  EXPECT_TRUE(platform::dirExists(target));

  // A stale temporary file is replaced, not reused.
  const std::string other = dir.file("settings.json");
  writeText(other + ".tmp", "stale content that is longer than the new one");
  ASSERT_TRUE(writePrivateFile(other, "{}\n"));
  EXPECT_EQ(readText(other), "{}\n");
  EXPECT_FALSE(exists(other + ".tmp"));
}

}  // namespace
}  // namespace qorin::agentfiles
