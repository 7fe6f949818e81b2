/*
 * Pins how version text is parsed and compared, and when positive numeric codes overrule that
 * comparison.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace qorin::update {
namespace {

// In "1..2" the second dot stands where a digit is needed, so the scan ends at {1, 0, 0} and the 2
// is never read.
TEST(Version, SplitReadsFromTheStart) {
  struct Case {
    const char* in;
    std::array<int64_t, 3> want;
  } cases[] = {
      {"1.2.3", {1, 2, 3}},      {"1.2", {1, 2, 0}},        {"1.2.x", {1, 2, 0}},
      {"1..2", {1, 0, 0}},       {"v2.0.0", {0, 0, 0}},     {" 1. 2.+3", {1, 2, 3}},
      {"-1.02.003", {-1, 2, 3}}, {"1.2.3-beta", {1, 2, 3}}, {"", {0, 0, 0}},
      {"10 .2", {10, 0, 0}},     {"1.2.3.4", {1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.in), c.want) << c.in;
}

TEST(Version, NewerComparesNumerically) {
  EXPECT_TRUE(Newer("1.10.0", "1.9.9"));
  EXPECT_FALSE(Newer("1.9.9", "1.10.0"));
  EXPECT_FALSE(Newer("1.2", "1.2.0"));
  EXPECT_FALSE(Newer("1.2.0", "1.2"));
  EXPECT_FALSE(Newer("1.2.3-beta", "1.2.3"));
  // The leading v stops the scan at once, giving 0.0.0, which is below 0.1.0.
  EXPECT_FALSE(Newer("v2.0.0", "0.1.0"));
  EXPECT_TRUE(Newer("18.0.0", "16.20.2"));
  EXPECT_FALSE(Newer("18.0.0", "18.0.0"));
}

TEST(Version, ShouldUpdatePrefersCodes) {
  EXPECT_FALSE(ShouldUpdate("0.1.0", 7, {"9.9.9", 5, "u", "s", ""}));
  EXPECT_TRUE(ShouldUpdate("0.1.0", 1, {"0.0.1", 2, "u", "s", ""}));
  // A zero code on either side falls back to the text: 0.2.0 beats 0.1.0 here, while equal texts
  // below give false despite code 3.
  EXPECT_TRUE(ShouldUpdate("0.1.0", 1, {"0.2.0", 0, "u", "s", ""}));
  EXPECT_FALSE(ShouldUpdate("0.1.0", 0, {"0.1.0", 3, "u", "s", ""}));
}

}  // namespace
}  // namespace qorin::update
