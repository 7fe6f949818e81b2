// The sources command over the configuration file.
#include <gtest/gtest.h>

#include "catalog/addresses.h"
#include "core/app.h"
#include "platform/fs.h"
#include "support/config_home.h"
#include "support/testutil.h"

namespace qorin::core {
namespace {

using qorin::testing::ConfigHome;

struct Outcome {
  bool ok;
  std::string out, err;
};

Outcome sourcesCmd(const std::vector<std::string>& args) {
  App app;
  StringWriter out;
  auto s = app.Sources(args, out);
  return {bool(s), out.str(), s ? "" : s.error().message()};
}

const std::string kNpm = catalog::addresses::kDefaultNPMRegistry;
const std::string kPip = catalog::addresses::kDefaultPipIndex;

const std::string kDamagedFiles[] = {"not json", "", "[1,2]", "{\"npm_registry\": 5}",
                                     "{\"npm_registry\":\"x\""};

TEST(SourcesCommand, DefaultsWithoutAFileAndNoFileCreated) {
  ConfigHome home;
  auto r = sourcesCmd({});
  ASSERT_TRUE(r.ok) << r.err;
  // Today's two lines come first; the per-tool lines follow them.
  EXPECT_TRUE(r.out.starts_with("npm: " + kNpm + "\npip: " + kPip + "\ngo: ")) << r.out;
  EXPECT_FALSE(qorin::testing::exists(home.file()));
  EXPECT_TRUE(kPip.ends_with("/pypi/web/simple"));
  EXPECT_EQ(kNpm.find('/', 8), std::string::npos);  // no path
}

TEST(SourcesCommand, SetStoresWithoutTrailingSlashesAndKeepsTheRest) {
  ConfigHome home;
  qorin::testing::writeText(
      home.file(),
      "{\"npm_registry\":\"\",\"pip_index_url\":\"https://pip.example/simple\",\"extra\":1,"
      "\"download_sources\":[{\"name\":\"a\",\"url\":\"https://d.example/x\",\"sha256\":\"ab\"},"
      "{\"name\":\"b\",\"url\":\"https://e.example/y\"}]}");
  auto shown = sourcesCmd({});
  EXPECT_TRUE(shown.out.starts_with("npm: " + kNpm + "\npip: https://pip.example/simple\ngo: "))
      << shown.out;
  auto r = sourcesCmd({"set", "pip", "HTTPS://Mirror.example/Simple///"});
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "源配置已保存；使用前仍需验证实际网络可用性。\n");
  EXPECT_EQ(qorin::testing::readText(home.file()),
            "{\n"
            "  \"npm_registry\": \"" +
                kNpm +
                "\",\n"
                "  \"pip_index_url\": \"HTTPS://Mirror.example/Simple\",\n"
                "  \"download_sources\": [\n"
                "    {\n"
                "      \"name\": \"a\",\n"
                "      \"url\": \"https://d.example/x\",\n"
                "      \"sha256\": \"ab\"\n"
                "    },\n"
                "    {\n"
                "      \"name\": \"b\",\n"
                "      \"url\": \"https://e.example/y\"\n"
                "    }\n"
                "  ],\n"
                "  \"extra\": 1\n"
                "}");
  EXPECT_FALSE(qorin::testing::exists(home.file() + ".tmp"));
}

// What this version does not know belongs to someone: a newer version, the
// user. Saving keeps it, at the top level and inside a source entry.
TEST(SourcesCommand, SetKeepsMembersItDoesNotKnow) {
  ConfigHome home;
  qorin::testing::writeText(
      home.file(),
      "{\"proxy\":{\"url\":\"http://p:8080\",\"on\":true},\"NPM_Registry\":\"https://old.example\","
      "\"download_sources\":[{\"mirror_of\":\"x\",\"URL\":\"https://d.example/x\",\"size\":0.5,"
      "\"name\":\"a\",\"tags\":[\"<b>\",null]}],\"notes\":\"我的\",\"retries\":3}");
  auto r = sourcesCmd({"set", "npm", "https://new.example/"});
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(qorin::testing::readText(home.file()),
            "{\n"
            "  \"npm_registry\": \"https://new.example\",\n"
            "  \"pip_index_url\": \"" +
                kPip +
                "\",\n"
                "  \"download_sources\": [\n"
                "    {\n"
                "      \"name\": \"a\",\n"
                "      \"url\": \"https://d.example/x\",\n"
                "      \"mirror_of\": \"x\",\n"
                "      \"size\": 0.5,\n"
                "      \"tags\": [\n"
                "        \"\\u003cb\\u003e\",\n"
                "        null\n"
                "      ]\n"
                "    }\n"
                "  ],\n"
                "  \"proxy\": {\n"
                "    \"url\": \"http://p:8080\",\n"
                "    \"on\": true\n"
                "  },\n"
                "  \"notes\": \"我的\",\n"
                "  \"retries\": 3\n"
                "}");
  // A second save changes nothing more.
  const std::string once = qorin::testing::readText(home.file());
  ASSERT_TRUE(sourcesCmd({"set", "npm", "https://new.example"}).ok);
  EXPECT_EQ(qorin::testing::readText(home.file()), once);
}

TEST(SourcesCommand, NewFileHasNoDownloadSourcesKeyAndEscapesLikeTheOtherFiles) {
  ConfigHome home;
  ASSERT_TRUE(sourcesCmd({"set", "npm", "https://r.example/a?x=1&y=<2>"}).ok);
  EXPECT_EQ(qorin::testing::readText(home.file()),
            "{\n  \"npm_registry\": \"https://r.example/a?x=1\\u0026y=\\u003c2\\u003e\",\n  "
            "\"pip_index_url\": \"" +
                kPip + "\"\n}");
}

TEST(SourcesCommand, CommandErrors) {
  ConfigHome home;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"set", "npm", "ftp://r.example"}, "请提供有效 HTTP(S) URL"},
      {{"set", "npm", "relative/path"}, "请提供有效 HTTP(S) URL"},
      {{"set", "npm", "https://"}, "请提供有效 HTTP(S) URL"},
      {{"set", "yarn", "nonsense"}, "请提供有效 HTTP(S) URL"},
      {{"set", "yarn", "https://r.example"}, "未知源类型 \"yarn\""},
      {{"set", "NPM", "https://r.example"}, "未知源类型 \"NPM\""},
      {{"list"}, "用法：qorin sources set npm|pip URL"},
      {{"set", "npm"}, "用法：qorin sources set npm|pip URL"},
      {{"set", "npm", "https://r.example", "x"}, "用法：qorin sources set npm|pip URL"},
      {{"get", "npm", "https://r.example"}, "用法：qorin sources set npm|pip URL"},
  };
  for (const auto& c : cases) {
    auto r = sourcesCmd(c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(qorin::testing::exists(home.file()));
}

TEST(SourcesCommand, DamagedFileIsReportedAndLeftAlone) {
  for (const std::string& bad : kDamagedFiles) {
    ConfigHome home;
    qorin::testing::writeText(home.file(), bad);
    EXPECT_FALSE(sourcesCmd({}).ok) << bad;
    auto r = sourcesCmd({"set", "npm", "https://r.example"});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(qorin::testing::readText(home.file()), bad);
  }
}

TEST(SourcesCommand, UnwritableFolderKeepsTheOldFile) {
  ConfigHome home;
  qorin::testing::writeText(home.file(), "{\"npm_registry\":\"https://old.example\"}");
  // A folder where the temporary file must go makes the write fail.
  ASSERT_TRUE(platform::mkdirAll(home.file() + ".tmp"));
  auto r = sourcesCmd({"set", "npm", "https://new.example"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(qorin::testing::readText(home.file()), "{\"npm_registry\":\"https://old.example\"}");
}

// Go, Rust and Flutter mirrors are set like npm and pip; while they hold
// their defaults the file keeps the form earlier versions wrote.
TEST(SourcesCommand, SetGoRustFlutterKeepsTheRestOfTheFile) {
  ConfigHome home;
  qorin::testing::writeText(home.file(),
                            "{\"npm_registry\":\"https://n.example\",\"future\":{\"a\":[1]}}");
  for (const char* kind : {"go", "rust", "flutter"}) {
    auto r = sourcesCmd({"set", kind, std::string("https://") + kind + ".example//"});
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.out, "源配置已保存；使用前仍需验证实际网络可用性。\n");
  }
  EXPECT_EQ(qorin::testing::readText(home.file()),
            "{\n"
            "  \"npm_registry\": \"https://n.example\",\n"
            "  \"pip_index_url\": \"" +
                kPip +
                "\",\n"
                "  \"go_proxy\": \"https://go.example\",\n"
                "  \"rust_mirror\": \"https://rust.example\",\n"
                "  \"flutter_mirror\": \"https://flutter.example\",\n"
                "  \"future\": {\n"
                "    \"a\": [\n"
                "      1\n"
                "    ]\n"
                "  }\n"
                "}");
  auto shown = sourcesCmd({});
  EXPECT_TRUE(shown.out.starts_with("npm: https://n.example\npip: " + kPip +
                                    "\ngo: https://go.example\nrust: https://rust.example\n"
                                    "flutter: https://flutter.example\n"))
      << shown.out;
  EXPECT_EQ(sourcesCmd({"set", "cargo", "https://x.example"}).err, "未知源类型 \"cargo\"");
  EXPECT_EQ(sourcesCmd({"set", "go", "ftp://x.example"}).err, "请提供有效 HTTP(S) URL");
}

}  // namespace
}  // namespace qorin::core
