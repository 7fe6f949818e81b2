/*
 * Exercises edits of the agent's state file at two levels. The first tests pass text straight to
 * updateClaudeState and look at the text it returns; the fixture tests go through the mark
 * functions, which find .claude.json under a temporary home, apply their edit and write the
 * result. Throughout, members the edit does not touch must keep their value and order, and a file
 * that cannot be edited must keep its exact content while the user gets a hint.
 */
#include <gtest/gtest.h>

#include <string>

#include "agentfiles/claude_state.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32_util.h"
#else
#include <sys/stat.h>
#endif

namespace qorin::agentfiles {
namespace {

using testing::readText;
using testing::writeText;

// An ASSERT here returns from this helper only, not from the calling test. Mode 0400 still lets
// the owner read, so an edit gets past reading the file and reaches the read-only check.
void setReadOnly(const std::string& path, bool readOnly) {
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(platform::win32::wide(path).c_str(),
                                 readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
#else
  ASSERT_EQ(::chmod(path.c_str(), readOnly ? 0400 : 0600), 0);
#endif
}

// Keeps the edit contract of updateClaudeState: false means nothing changed. contains() goes first
// because operator[] on a missing key would insert a null member.
Result<bool> onboard(json::Ordered& s) {
  if (s.contains("hasCompletedOnboarding") && s["hasCompletedOnboarding"] == true) return false;
  s["hasCompletedOnboarding"] = true;
  return true;
}

// The agent's file as its own writer leaves it: members in its order, large
// and fractional numbers, non-ASCII text, nested state we know nothing of.
constexpr char kAgentState[] = R"({
  "numStartups": 12,
  "theme": "dark",
  "userID": "d2f0c4e9a1",
  "tipsHistory": {
    "new-user-warmup": 3,
    "memory-command": 1
  },
  "cost": 0.5,
  "tiny": 1.5e-7,
  "big": 1e+21,
  "firstStartTime": 1765792800123,
  "name": "张三 ✓",
  "projects": {
    "/home/u/p": {
      "allowedTools": [],
      "hasTrustDialogAccepted": false,
      "lastCost": 0.125
    }
  },
  "empty": {},
  "list": [
    1,
    "x",
    null,
    true
  ]
}
)";

TEST(ClaudeState, EditKeepsEveryOtherMemberInValueAndOrder) {
  auto out = updateClaudeState(std::string_view(kAgentState), onboard);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  ASSERT_TRUE(out->has_value());
  std::string want = kAgentState;
  // Nested closing braces are indented, so the last "\n}" is the one ending the document;
  // inserting before it puts the new member last, where an ordered object appends it.
  want.insert(want.rfind("\n}"), ",\n  \"hasCompletedOnboarding\": true");
  EXPECT_EQ(**out, want);

  // A set flag needs no write at all: the file stays byte for byte.
  auto again = updateClaudeState(std::string_view(**out), onboard);
  ASSERT_TRUE(again.has_value());
  // Success holding nullopt, which tells the caller to skip the write.
  EXPECT_FALSE(again->has_value());
}

TEST(ClaudeState, MissingFileBecomesTheOneMember) {
  auto out = updateClaudeState(std::nullopt, onboard);
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value());
  EXPECT_EQ(**out, "{\n  \"hasCompletedOnboarding\": true\n}\n");
}

TEST(ClaudeState, ContentThatIsNoObjectIsRefused) {
  // "[]", "null" and "\"x\"" are valid JSON but not objects; the others are empty, cut short or
  // followed by extra text, so they do not parse.
  for (const char* text : {"", "[]", "null", "\"x\"", "{\"a\": 1", "{\"a\": 1} x"}) {
    auto out = updateClaudeState(std::string_view(text), onboard);
    EXPECT_FALSE(out.has_value()) << text;
  }
}

TEST(ClaudeState, ProjectKeyIsTheAgentsForm) {
#ifdef _WIN32
  EXPECT_EQ(claudeProjectKey("C:\\Users\\张三\\my app"), "C:/Users/张三/my app");
  EXPECT_EQ(claudeProjectKey("D:\\"), "D:/");
#else
  // Outside Windows a backslash is an ordinary file name character, so the key must keep it.
  EXPECT_EQ(claudeProjectKey("/home/u/a\\b"), "/home/u/a\\b");
#endif
}

class ClaudeStateFile : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  std::string state() const { return platform::joinPath(home.path(), ".claude.json"); }
};

TEST_F(ClaudeStateFile, TrustIsRecordedBesideWhatTheProjectHolds) {
  writeText(state(), kAgentState);
#ifdef _WIN32
  const std::string other = "C:\\work\\新项目";
  const std::string otherKey = "C:/work/新项目";
#else
  const std::string other = "/work/新项目";
  const std::string otherKey = other;
#endif
  // This project already has an entry with the flag false, so only the flag flips; the next call
  // has to create its entry.
  ASSERT_TRUE(markClaudeTrusted("/home/u/p").has_value());
  ASSERT_TRUE(markClaudeTrusted(other).has_value());
  auto doc = json::parseOrdered(readText(state()));
  ASSERT_TRUE(doc.has_value());
  const auto& projects = (*doc)["projects"];
  ASSERT_TRUE(projects.contains(otherKey));
  EXPECT_EQ(projects[otherKey], json::Ordered({{"hasTrustDialogAccepted", true}}));
  // An ordered dump compares member order as well as values: the flag stays between its two
  // neighbours.
  EXPECT_EQ(projects["/home/u/p"].dump(),
            R"({"allowedTools":[],"hasTrustDialogAccepted":true,"lastCost":0.125})");
  EXPECT_EQ((*doc)["numStartups"], 12);
  EXPECT_EQ(doc->begin().key(), "numStartups") << "order kept";
}

TEST_F(ClaudeStateFile, UnusableFilesAreLeftAlone) {
  struct Case {
    const char* name;
    std::string content;
    // False for the two "projects" cases: marking onboarding never looks inside that member, so it
    // would succeed there and rewrite the file.
    bool noEditAtAll = true;  // also no onboarding: the file cannot be rewritten
  };
  const Case cases[] = {
      {"damaged", "{\"numStartups\": 3,"},
      {"array", "[1, 2]"},
      {"projects not an object", "{\"projects\": []}", false},
      {"project entry not an object",
       "{\"projects\": {\"" + claudeProjectKey(home.path()) + "\": 7}}", false},
      // Text the reader would have to replace with U+FFFD, so a rewrite
      // would change what the agent stored.
      {"cut emoji", "{\"history\": [\"smile \\ud83d\"], \"numStartups\": 3}"},
      {"lone low surrogate", "{\"history\": [\"\\udc00 x\"]}"},
      {"byte of another encoding", "{\"history\": [\"\xb2\xe2\xca\xd4\"]}"},
  };
  for (const auto& c : cases) {
    writeText(state(), c.content);
    EXPECT_FALSE(markClaudeTrusted(home.path()).has_value()) << c.name;
    EXPECT_EQ(readText(state()), c.content) << c.name;
    if (c.noEditAtAll) {
      EXPECT_FALSE(markClaudeOnboarded().has_value()) << c.name;
      EXPECT_EQ(readText(state()), c.content) << c.name;
    }
    StringWriter out;
    markClaudeTrustedOrHint(home.path(), out);
    EXPECT_EQ(
        out.str(),
        "[提示] 未能在 Claude Code 的状态文件 .claude.json 中记录信任该项目，它可能会先用英文询问是否信任此文件夹：请选择 Yes。\n")
        << c.name;
  }
}

TEST_F(ClaudeStateFile, ReadOnlyFileIsLeftAlone) {
  // The onboarding flag is absent on purpose: with it set, the edit would change nothing and
  // return before the read-only check.
  const std::string content = "{\"numStartups\": 3}\n";
  writeText(state(), content);
  setReadOnly(state(), true);
  auto info = platform::stat(state());
  ASSERT_TRUE(info.has_value());
  ASSERT_TRUE(info->readOnly);
  StringWriter out;
  markClaudeOnboardedOrHint(out);
  EXPECT_EQ(
      out.str(),
      "[提示] 未能更新 Claude Code 的状态文件 .claude.json，首次启动时它可能会先显示几个英文设置页面，按回车选默认项即可。\n");
  EXPECT_EQ(readText(state()), content);
  setReadOnly(state(), false);
  // The same call now goes through, which shows that the attribute alone stopped the first one.
  markClaudeOnboardedOrHint(out);
  EXPECT_EQ(readText(state()), "{\n  \"numStartups\": 3,\n  \"hasCompletedOnboarding\": true\n}\n");
}

}  // namespace
}  // namespace qorin::agentfiles
