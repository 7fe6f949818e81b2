#include "desktop/dialogs.h"

#include <gtest/gtest.h>

#include <set>

#include "desktop/featured.h"

namespace qorin::desktop {
namespace {

TEST(TokenDialogRules, RadioForProviderComparesKeysExactly) {
  struct Case {
    std::string_view key;
    int radio;
  } cases[] = {{"glm", kRadioGLM},
               {"kimi", kRadioKimi},
               {"deepseek", kRadioDeepSeek},
               {"other", kRadioOther},
               {"anthropic", kRadioAnthropic},
               {"openai", kRadioOpenAI},
               {"", kRadioGLM},
               {"Kimi", kRadioGLM},
               {" kimi", kRadioGLM},
               {" DeepSeek", kRadioGLM},
               {"unknown", kRadioGLM}};
  for (const auto& c : cases) EXPECT_EQ(radioForProvider(c.key), c.radio) << c.key;
}

TEST(TokenDialogRules, SelectedProviderFollowsTheCheckOrder) {
  auto checked = [](std::set<int> ids) { return [ids](int id) { return ids.count(id) > 0; }; };
  EXPECT_EQ(providerFromChecks(checked({})), "glm");
  EXPECT_EQ(providerFromChecks(checked({kRadioGLM})), "glm");
  EXPECT_EQ(providerFromChecks(checked({kRadioOpenAI})), "openai");
  EXPECT_EQ(providerFromChecks(checked({kRadioAnthropic})), "anthropic");
  // Should two radios ever be checked, the first asked wins: other before kimi
  // before deepseek before Claude before Codex.
  EXPECT_EQ(providerFromChecks(checked({kRadioKimi, kRadioOther})), "other");
  EXPECT_EQ(providerFromChecks(checked({kRadioOpenAI, kRadioDeepSeek})), "deepseek");
  EXPECT_EQ(providerFromChecks(checked({kRadioGLM, kRadioAnthropic, kRadioOpenAI})), "anthropic");
}

TEST(TokenDialogRules, TokenArgumentsCarryProviderAndAddressOnly) {
  EXPECT_EQ(tokenArgs("glm", ""), (std::vector<std::string>{"token", "glm"}));
  EXPECT_EQ(tokenArgs("other", "https://relay.example/v1"),
            (std::vector<std::string>{"token", "other", "--base-url", "https://relay.example/v1"}));
}

TEST(TokenDialogRules, TheCheckAfterATokenTestsTheAgentThatGotIt) {
  EXPECT_EQ(checkArgs("openai"), (std::vector<std::string>{"check", "codex"}));
  for (const char* key : {"glm", "kimi", "deepseek", "anthropic", "other"}) {
    EXPECT_EQ(checkArgs(key), (std::vector<std::string>{"check", "claude"})) << key;
  }
}

TEST(TokenDialogRules, OnlyAnHTTPAddressWithAHostStartsTheTask) {
  struct Case {
    std::string address;
    bool usable;
  } cases[] = {
      {"https://relay.example/api/anthropic", true},
      {"HTTP://127.0.0.1:3000", true},
      {"http://[::1]:8080/v1", true},
      {"sk-ant-api03-秘密", false},  // a token pasted into the wrong field
      {"relay.example/api", false},
      {"ftp://relay.example", false},
      {"https://", false},
      {"https:///path", false},
      {"/api/anthropic", false},
  };
  for (const auto& c : cases) {
    auto warning = relayAddressWarning(c.address);
    EXPECT_EQ(!warning.has_value(), c.usable) << c.address;
    if (warning) {
      EXPECT_TRUE(warning->starts_with("接口地址无效：")) << *warning;
    }
  }
  // The warning never repeats what was typed: it may be the token.
  EXPECT_EQ(relayAddressWarning("sk-ant-api03-秘密").value_or("秘密").find("秘密"),
            std::string::npos);
  EXPECT_EQ(relayAddressWarning(""), "请先填写中转站的接口地址。");
}

TEST(AdvancedWindowRules, PresetsAndDoctorClearThePaneInstallsDoNot) {
  EXPECT_FALSE(advancedCommand(0).has_value());
  EXPECT_FALSE(advancedCommand(1101).has_value());
  auto web = advancedCommand(4102);
  ASSERT_TRUE(web);
  EXPECT_TRUE(web->clearsPane);
  EXPECT_EQ(web->args, (std::vector<std::string>{"preset", "web", "--yes"}));
  auto doctor = advancedCommand(2101);
  ASSERT_TRUE(doctor);
  EXPECT_TRUE(doctor->clearsPane);
  EXPECT_EQ(doctor->args, std::vector<std::string>{"doctor"});
  auto codex = advancedCommand(2106);
  ASSERT_TRUE(codex);
  EXPECT_FALSE(codex->clearsPane);
  EXPECT_EQ(codex->args, (std::vector<std::string>{"launch", "codex", "--project", "."}));
  auto docs = advancedCommand(kAdvancedDocs);
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->args, std::vector<std::string>{"docs"});  // the folder is appended once chosen
  auto checkClaude = advancedCommand(kAdvancedCheckClaude);
  ASSERT_TRUE(checkClaude);
  EXPECT_FALSE(checkClaude->clearsPane);
  EXPECT_EQ(checkClaude->args, (std::vector<std::string>{"check", "claude"}));
  auto checkCodex = advancedCommand(kAdvancedCheckCodex);
  ASSERT_TRUE(checkCodex);
  EXPECT_EQ(checkCodex->args, (std::vector<std::string>{"check", "codex"}));
  auto mirrors = advancedCommand(kAdvancedSourcesApply);
  ASSERT_TRUE(mirrors);
  EXPECT_TRUE(mirrors->clearsPane);
  EXPECT_EQ(mirrors->args, (std::vector<std::string>{"sources", "apply"}));
}

TEST(FeaturedProvider, StartsAsGLMAndTakesOnlyCatalogueKeys) {
  FeaturedProvider f;
  EXPECT_EQ(f.get(), "glm");
  f.set("kimi");
  EXPECT_EQ(f.get(), "kimi");
  f.set("");
  f.set("mystery");
  EXPECT_EQ(f.get(), "kimi");
  // Found by the catalogue's lenient lookup, stored exactly as received; the
  // token dialog's exact comparison then falls back to GLM.
  f.set(" DeepSeek");
  EXPECT_EQ(f.get(), " DeepSeek");
  EXPECT_EQ(radioForProvider(f.get()), kRadioGLM);
}

}  // namespace
}  // namespace qorin::desktop
