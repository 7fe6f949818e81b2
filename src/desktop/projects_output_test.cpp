#include "desktop/projects_output.h"

#include <gtest/gtest.h>

#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::desktop {
namespace {

using testing::FakeTools;

TEST(ProjectsOutput, ParsesLinesAsTheConsoleProgramPrintsThem) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"empty store", "", {}},
      {"both tools, most recent first",
       "C:\\项目\\网站\tcodex\nC:\\项目\\网站\tclaude\n",
       {{"C:\\项目\\网站", "codex"}, {"C:\\项目\\网站", "claude"}}},
      {"CRLF and blank lines",
       "\r\nD:\\a b\tclaude\r\n\r\n  \nE:\\x\tcodex",
       {{"D:\\a b", "claude"}, {"E:\\x", "codex"}}},
      {"no tab: empty tool", "D:\\old\n", {{"D:\\old", ""}}},
      {"split at the first tab only", "D:\\p\tcodex\textra\n", {{"D:\\p", "codex\textra"}}},
      {"surrounding blanks trimmed", "  D:\\p\tclaude  \n", {{"D:\\p", "claude"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : parseProjectsOutput(c.output)) got.emplace_back(e.path, e.tool);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(ProjectsOutput, BadgeAndLaunchToolDefaultToClaude) {
  Badge x = badgeFor("codex");
  EXPECT_EQ((std::tuple{x.red, x.green, x.blue, x.letter}), (std::tuple{16, 163, 127, 'X'}));
  for (std::string_view tool : {"claude", "", "Codex", "other"}) {
    Badge c = badgeFor(tool);
    EXPECT_EQ((std::tuple{c.red, c.green, c.blue, c.letter}), (std::tuple{217, 119, 87, 'C'}))
        << tool;
  }
  EXPECT_EQ(launchTool(""), "claude");
  EXPECT_EQ(launchTool("codex"), "codex");
}

// The real child-process path with the fake tool standing in for qorin.exe.
class ProjectsRun : public ::testing::Test {
 protected:
  ProjectsRun() { exe_ = tools_.install("qorin"); }
  Locate locate() const {
    return [exe = exe_]() -> Result<std::string> { return exe; };
  }
  FakeTools tools_;
  std::string exe_;
};

TEST_F(ProjectsRun, LoadsTheListFromTheProjectsCommand) {
  tools_.script("qorin", nlohmann::json::array({{{"stdout", "C:\\中文 路径\tcodex\r\nC:\\b\n"}}}));
  auto entries = loadProjectEntries(locate());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "C:\\中文 路径");
  EXPECT_EQ(entries[0].tool, "codex");
  EXPECT_EQ(entries[1].tool, "");
  auto calls = tools_.calls("qorin");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], nlohmann::json::array({"projects"}));
}

TEST_F(ProjectsRun, FailingOrMissingProgramGivesAnEmptyList) {
  tools_.script("qorin", nlohmann::json::array({{{"stdout", "C:\\a\tclaude\n"}, {"exit", 1}}}));
  EXPECT_TRUE(loadProjectEntries(locate()).empty());
  Locate missing = []() -> Result<std::string> { return fail("未找到同目录的 qorin.exe"); };
  EXPECT_TRUE(loadProjectEntries(missing).empty());
}

TEST_F(ProjectsRun, RecordingPassesThePathAsOneArgument) {
  const std::string path = "C:\\My \"Projects\" & 100%\\网站 ";
  tools_.script("qorin", nlohmann::json::array({{{"exit", 1}}}));  // a failed record is ignored
  recordProject(locate(), path, "codex");
  auto calls = tools_.calls("qorin");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], nlohmann::json::array({"projects", "add", path, "codex"}));
  EXPECT_EQ(launchArgs(path, "claude"),
            (std::vector<std::string>{"launch", "claude", "--project", path}));
  EXPECT_EQ(launchArgs(path, "claude", true),
            (std::vector<std::string>{"launch", "claude", "--project", path, "--continue"}));
}

TEST_F(ProjectsRun, TheProgramsOwnFolderIsNeverRecorded) {
  recordProject(locate(), platform::dirName(exe_), "claude");
  recordProject(locate(), platform::dirName(exe_) + platform::kPathSeparator, "codex");
  EXPECT_TRUE(tools_.calls("qorin").empty());
}

TEST(ProjectsOutput, MostRecentProjectOfEachTool) {
  const std::vector<ProjectEntry> entries = {
      {"C:\\x", "codex"}, {"C:\\a", ""}, {"C:\\b", "claude"}, {"C:\\y", "codex"}};
  EXPECT_EQ(mostRecentProject(entries, "claude"), "C:\\a") << "an empty tool is Claude Code's";
  EXPECT_EQ(mostRecentProject(entries, "codex"), "C:\\x");
  EXPECT_EQ(mostRecentProject({{"C:\\x", "codex"}}, "claude"), std::nullopt);
  EXPECT_EQ(mostRecentProject({}, "codex"), std::nullopt);
}

}  // namespace
}  // namespace qorin::desktop
