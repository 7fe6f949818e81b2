#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "projects/projects.h"
#include "support/testutil.h"

namespace qorin::core {
namespace {

using testing::readText;
using testing::writeText;

class ProjectsCmdTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  App app;

  Result<std::string> projects(std::vector<std::string> args) {
    StringWriter out;
    auto st = app.Projects(args, out);
    if (!st) return fail(st.error());
    return out.str();
  }
  std::string folder(const std::string& name) {
    const std::string p = platform::joinPath(home.path(), name);
    EXPECT_TRUE(platform::mkdirAll(p).has_value());
    return p;
  }
};

TEST_F(ProjectsCmdTest, ListsNothingWithoutAStore) {
  auto out = projects({});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "");
}

TEST_F(ProjectsCmdTest, AddRecordsTheAbsoluteFolderAndListPrintsTabLines) {
  const std::string a = folder("alpha"), b = folder("beta gamma");
  auto out = projects({"add", a});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "已记录项目： " + a + " （claude）\n");

  out = projects({"add", b, "Codex"});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "已记录项目： " + b + " （codex）\n");

  // Four arguments: the tool is claude whatever the third one says.
  out = projects({"add", a, "codex", "extra"});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "已记录项目： " + a + " （claude）\n");

  // "." and ".." are resolved and separators normalised.
  out = projects({"add", home.path() + "/alpha/../beta gamma/."});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "已记录项目： " + b + " （claude）\n");

  out = projects({});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, b + "\tclaude\n" + a + "\tclaude\n" + b + "\tcodex\n");
}

TEST_F(ProjectsCmdTest, RelativeFolderIsMadeAbsolute) {
  const std::string cwd = *platform::absPath(".");
  // The test's own folder exists; "." names it.
  auto out = projects({"add", "."});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "已记录项目： " + cwd + " （claude）\n");
  auto list = projects::List();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->front().Path, cwd);
}

TEST_F(ProjectsCmdTest, RejectsWhatItCannotRecord) {
  const std::string dir = folder("p");
  const std::string file = platform::joinPath(home.path(), "file.txt");
  writeText(file, "x");
  const std::string missing = platform::joinPath(home.path(), "missing");
  const std::string usage = "用法：qorin projects add DIR [claude|codex]";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"add"}, usage},
      {{"list"}, usage},
      {{"Add", dir}, usage},
      {{"remove", dir, "claude"}, usage},
      {{"add", file}, "项目路径不是目录：" + file},
      {{"add", missing, "claude"}, "项目路径不是目录：" + missing},
      {{"add", dir, "cursor"}, "工具只支持 claude 或 codex"},
      {{"add", dir, ""}, "工具只支持 claude 或 codex"},
  };
  for (const auto& c : cases) {
    auto out = projects(c.args);
    ASSERT_FALSE(out.has_value()) << c.message;
    EXPECT_EQ(out.error().message(), c.message);
  }
  EXPECT_FALSE(testing::exists(*projects::Path()));
}

TEST_F(ProjectsCmdTest, DamagedStoreIsReported) {
  const std::string store = *projects::Path();
  writeText(store, "{\"projects\":[{\"last_used\":\"soon\"}]}");
  EXPECT_FALSE(projects({}).has_value());
  EXPECT_FALSE(projects({"add", folder("p")}).has_value());
  EXPECT_EQ(readText(store), "{\"projects\":[{\"last_used\":\"soon\"}]}");
}

#ifdef _WIN32
TEST_F(ProjectsCmdTest, DriveLetterPathWithAChineseFolderName) {
  const std::string dir = folder("项目 一");
  ASSERT_GE(dir.size(), 3u);
  ASSERT_EQ(dir.substr(1, 2), ":\\") << dir;
  auto out = projects({"add", dir});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "已记录项目： " + dir + " （claude）\n");
  // The same folder in other letter case (drive letter and all) replaces it.
  std::string lower = dir;
  lower[0] = static_cast<char>(lower[0] ^ 0x20);
  ASSERT_TRUE(projects({"add", lower}).has_value());
  out = projects({});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, lower + "\tclaude\n");
  EXPECT_NE(readText(*projects::Path()).find("\"name\": \"项目 一\""), std::string::npos);
}
#endif

}  // namespace
}  // namespace qorin::core
