/*
 * Checks what Load() gives back when the settings file is broken or only partly filled in. The
 * tests write a text to the path ConfigHome supplies, call Load() and look at the status and the
 * config separately, because a failed status still comes with usable defaults.
 */
#include "sources/sources.h"

#include <gtest/gtest.h>

#include "catalog/addresses.h"
#include "support/config_home.h"
#include "support/testutil.h"

namespace qorin::sources {
namespace {

using qorin::testing::ConfigHome;

TEST(Sources, DamagedFileIsReportedAndStillUsable) {
  // The texts fail in different ways: no JSON, nothing at all, an array as the root, a number
  // where a string belongs, and an object without its closing brace.
  for (const std::string bad :
       {"not json", "", "[1,2]", "{\"npm_registry\": 5}", "{\"npm_registry\":\"x\""}) {
    ConfigHome home;
    qorin::testing::writeText(home.file(), bad);
    auto loaded = Load();
    EXPECT_FALSE(loaded.status) << bad;
    EXPECT_FALSE(loaded.config.PipIndexURL.empty());  // always usable
    // The user's text must survive a failed load, so it can still be repaired by hand.
    EXPECT_EQ(qorin::testing::readText(home.file()), bad);
  }
}

// Unknown members are kept for writing back; one nested far too deeply is
// refused as the other JSON files refuse it, not copied until the stack ends.
TEST(Sources, DeeplyNestedUnknownMemberIsRefusedAndLeftAlone) {
  // Brackets are balanced around the inner 1, so the depth alone can cause the refusal.
  constexpr int kLevels = 30000;
  for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
    const std::string close = open == "[" ? "]" : "}";
    std::string text = "{\"npm_registry\":\"https://r.example/\",\"other\":";
    for (int i = 0; i < kLevels; ++i) text += open;
    text += "1";
    for (int i = 0; i < kLevels; ++i) text += close;
    text += "}";
    ConfigHome home;
    qorin::testing::writeText(home.file(), text);
    auto loaded = Load();
    ASSERT_FALSE(loaded.status) << open;
    EXPECT_EQ(loaded.status.error().message(), "JSON 格式错误：嵌套层数过多");
    EXPECT_EQ(loaded.config.NPMRegistry, catalog::addresses::kDefaultNPMRegistry);
    EXPECT_EQ(qorin::testing::readText(home.file()), text);
  }
}

// An empty string counts like null here.
TEST(Sources, NullAndUnknownKeysKeepDefaults) {
  ConfigHome home;
  qorin::testing::writeText(home.file(),
                            "{\"npm_registry\":null,\"pip_index_url\":\"\",\"other\":{\"x\":[1]}}");
  auto loaded = Load();
  ASSERT_TRUE(loaded.status) << loaded.status.error().message();
  EXPECT_EQ(loaded.config.NPMRegistry, catalog::addresses::kDefaultNPMRegistry);
  EXPECT_EQ(loaded.config.PipIndexURL, catalog::addresses::kDefaultPipIndex);
}

}  // namespace
}  // namespace qorin::sources
