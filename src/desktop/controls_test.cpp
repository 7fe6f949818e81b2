#include "desktop/controls.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/components.h"
#include "catalog/providers.h"
#include "desktop/dialogs.h"

namespace qorin::desktop {
namespace {

const WindowLayout* const kWindows[] = {&mainLayout(), &advancedLayout(), &tokenLayout(),
                                        &reportLayout()};

// Two controls of one window with one id: a click reaches only the first.
TEST(WindowTables, EveryIdAppearsOnceInItsWindowAndEveryRowHasAText) {
  for (const WindowLayout* w : kWindows) {
    std::set<int> seen;
    for (const Control& c : w->controls) {
      if (c.id) {
        EXPECT_TRUE(seen.insert(c.id).second) << w->title << ": id " << c.id;
      }
      if (!c.label) {
        EXPECT_FALSE(labelOf(c).empty()) << w->title << ": id " << c.id;
      }
      EXPECT_GT(c.rect.width, 0) << w->title << ": id " << c.id;
      EXPECT_LE(c.rect.x + c.rect.width, w->rect.width) << w->title << ": id " << c.id;
    }
  }
}

TEST(WindowTables, TheAdvancedWindowOffersEveryPresetOfTheCatalogueInItsOrder) {
  std::vector<std::string> offered;
  for (const Control& c : advancedLayout().controls) {
    if (c.action.presetKey.empty()) continue;
    offered.push_back(c.action.presetKey);
    EXPECT_EQ(c.action.args, (std::vector<std::string>{"preset", c.action.presetKey, "--yes"}));
    EXPECT_TRUE(c.action.clearsPane);
  }
  EXPECT_EQ(offered, catalog::presetKeys());
  // The one label that differs from the catalogue's name is the one on screen.
  EXPECT_EQ(labelOf(*findControl(advancedLayout(), kAdvancedPresetBase)), "基础AI编程环境");
  EXPECT_EQ(catalog::presetByKey("base").Name, "基础 AI 编程环境");
  EXPECT_EQ(labelOf(*findControl(advancedLayout(), kAdvancedPresetWeb)), "网站开发环境");
}

TEST(WindowTables, EachProviderOfTheCatalogueHasOneRadioThatMapsBack) {
  std::set<std::string> keys;
  for (const Control* radio : providerRadios()) {
    const std::string& key = radio->action.providerKey;
    EXPECT_TRUE(catalog::ProviderInfo(key).found) << key;
    EXPECT_TRUE(keys.insert(key).second) << key;
    EXPECT_EQ(radioForProvider(key), radio->id) << key;
    EXPECT_EQ(providerFromChecks([&](int id) { return id == radio->id; }), key);
  }
  EXPECT_EQ(keys, (std::set<std::string>{"glm", "kimi", "deepseek", "anthropic", "openai",
                                         std::string(kRelayProvider)}));
  EXPECT_EQ(labelOf(*findControl(tokenLayout(), kRadioKimi)), "Kimi（月之暗面）");
  EXPECT_EQ(labelOf(*findControl(tokenLayout(), kRadioOther)), "其他（中转站）");
}

TEST(WindowTables, EveryAdvancedButtonButTheReportRunsACommand) {
  for (const Control& c : advancedLayout().controls) {
    if (c.kind != ControlKind::Button) continue;
    EXPECT_EQ(advancedCommand(c.id).has_value(), c.id != kAdvancedReport) << c.id;
  }
}

}  // namespace
}  // namespace qorin::desktop
