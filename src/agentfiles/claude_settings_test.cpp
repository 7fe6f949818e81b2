/*
 * Checks that consent to the bypass mode is read from and merged into settings.json inside a
 * temporary home folder, and that content which is not an object is refused by both calls and left
 * untouched.
 */
#include "agentfiles/claude_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::agentfiles {
namespace {

using testing::readText;
using testing::writeText;

class ClaudeSettingsFile : public ::testing::Test {
 protected:
  testing::TempDir home;
  // Built from home.path(), so home has to stay declared above it.
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
};

TEST_F(ClaudeSettingsFile, BypassConsentGoesIntoTheSettingsFileByItsRules) {
  const std::string settings = platform::joinPath({home.path(), ".claude", "settings.json"});
  auto recorded = bypassConsentRecorded();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_FALSE(*recorded) << "no settings file yet";

  writeText(
      settings,
      R"({"env":{"ANTHROPIC_BASE_URL":"https://r.example/a?x=1&y=<2>"},"model":"opus","n":1})");
  ASSERT_TRUE(recordBypassConsent().has_value());
  EXPECT_EQ(readText(settings), R"({
  "env": {
    "ANTHROPIC_BASE_URL": "https://r.example/a?x=1\u0026y=\u003c2\u003e"
  },
  "model": "opus",
  "n": 1,
  "skipDangerousModePermissionPrompt": true
}
)");
  recorded = bypassConsentRecorded();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_TRUE(*recorded);

  writeText(settings, "[]");
  EXPECT_FALSE(bypassConsentRecorded().has_value());
  EXPECT_FALSE(recordBypassConsent().has_value());
  EXPECT_EQ(readText(settings), "[]");
}

}  // namespace
}  // namespace qorin::agentfiles
