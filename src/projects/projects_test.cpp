/*
 * Runs the recent-projects list against files in a temporary home folder. Tests fill the list
 * through Add or addAt, or plant a file's text directly, then check what List returns or what the
 * file holds. The fixture points HOME and USERPROFILE at the temporary folder before each test
 * body runs, so every test starts without a projects.json. Tests whose expected text contains a
 * time use addAt with a fixed one, since Add takes the current time.
 */
#include "projects/projects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qorin::projects {
namespace {

using namespace std::chrono_literals;
using testing::readText;
using testing::writeText;

// Uses EXPECT because gtest's ASSERT macros only work in functions returning void. A text that
// does not parse marks the test as failed and the default time point is returned, so the caller
// can go on.
timefmt::TimePoint at(std::string_view rfc3339) {
  auto t = timefmt::parseRFC3339(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(timefmt::TimePoint{});
}

// A home folder of its own, so the store lives in a temporary folder.
class StoreTest : public ::testing::Test {
 protected:
  // Must stay above env, which is initialised from home.path().
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  std::string file() const { return platform::joinPath({home.path(), ".qorin", "projects.json"}); }
  // Flattens the list to "path|tool" strings in file order, so one comparison checks order,
  // spelling and tool together. A failed List is recorded as a test failure and gives an empty
  // vector.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    auto list = List();
    EXPECT_TRUE(list.has_value());
    if (list) {
      for (const auto& e : *list) out.push_back(e.Path + "|" + e.Tool);
    }
    return out;
  }
};

TEST_F(StoreTest, MissingFileIsAnEmptyList) {
  auto list = List();
  ASSERT_TRUE(list.has_value()) << list.error().message();
  EXPECT_TRUE(list->empty());
  // Also shows that the redirected home is in effect, on which the other tests rely.
  EXPECT_EQ(*Path(), file());
}

TEST_F(StoreTest, FileFormatIsExact) {
  ASSERT_TRUE(addAt("/w/a&b <x>", "codex", at("2026-05-01T08:30:00.120000Z")));
  ASSERT_TRUE(addAt("/w/项目", "claude", at("2026-05-02T09:00:00Z")));
  EXPECT_EQ(readText(file()),
            "{\n"
            "  \"projects\": [\n"
            "    {\n"
            "      \"path\": \"/w/项目\",\n"
            "      \"name\": \"项目\",\n"
            "      \"tool\": \"claude\",\n"
            "      \"last_used\": \"2026-05-02T09:00:00Z\"\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/w/a\\u0026b \\u003cx\\u003e\",\n"
            "      \"name\": \"a\\u0026b \\u003cx\\u003e\",\n"
            "      \"tool\": \"codex\",\n"
            "      \"last_used\": \"2026-05-01T08:30:00.12Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_FALSE(testing::exists(file() + ".tmp"));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: owner only, for the
  // file and for its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(platform::dirName(file()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST_F(StoreTest, SameFolderAndToolMovesToTheFront) {
  ASSERT_TRUE(Add("/w/One", "claude"));
  ASSERT_TRUE(Add("/w/two", "claude"));
  // The third add matches the first entry, so the list holds two entries and not three.
  ASSERT_TRUE(Add("/w/One", "claude"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/w/One|claude", "/w/two|claude"}));
  // Other letter case replaces the entry and the new spelling is kept,
  // also for letters outside ASCII.
  ASSERT_TRUE(Add("/W/ONE", "claude"));
  ASSERT_TRUE(Add("/w/Проект Ä", "claude"));
  ASSERT_TRUE(Add("/w/проект ä", "claude"));
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"/w/проект ä|claude", "/W/ONE|claude", "/w/two|claude"}));
  // The other agent in the same folder is an entry of its own; the tool is
  // compared exactly.
  ASSERT_TRUE(Add("/w/two", "codex"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/w/two|codex", "/w/проект ä|claude",
                                               "/W/ONE|claude", "/w/two|claude"}));
  // Paths are text: another spelling of the same folder is another entry.
  ASSERT_TRUE(Add("/w/./two", "codex"));
  // Four entries were listed before; "/w/./two" differs from "/w/two" as text, so it becomes the
  // fifth.
  EXPECT_EQ(paths().size(), 5u);
}

TEST_F(StoreTest, KeepsTwentyNewestEntries) {
  auto t0 = at("2026-01-01T00:00:00Z");
  // Times rise with i, yet the order checked below comes from the order of the calls: /p/19 was
  // added last and stands first.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(addAt("/p/" + std::to_string(i), "claude", t0 + i * 1s));
  ASSERT_EQ(paths().size(), 20u);
  EXPECT_EQ(paths().front(), "/p/19|claude");
  EXPECT_EQ(paths().back(), "/p/0|claude");

  // Re-adding one that is listed keeps all the others.
  ASSERT_TRUE(addAt("/p/5", "claude", t0 + 100s));
  auto list = paths();
  // The old /p/5 is skipped, so the new one and the 19 others make exactly 20 and /p/0 keeps the
  // last place.
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "/p/5|claude");
  EXPECT_EQ(list.back(), "/p/0|claude");

  // A new one drops the oldest, the last in the file.
  ASSERT_TRUE(addAt("/p/new", "claude", t0 + 200s));
  list = paths();
  // Here nothing matches: the new entry and 19 old ones fill the list, and /p/0 falls off the end,
  // leaving /p/1 last.
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "/p/new|claude");
  EXPECT_EQ(list.back(), "/p/1|claude");
}

TEST_F(StoreTest, DamagedFileIsReportedAndNeverReplaced) {
  // The first four entries have an unusable last_used: no time at all, a number, month 13 and a
  // year out of range. The rest have a path that is not text, wrong JSON shapes, a text cut short
  // and an empty file.
  const char* damaged[] = {
      "{\"projects\":[{\"path\":\"/a\",\"tool\":\"claude\",\"last_used\":\"yesterday\"}]}",
      "{\"projects\":[{\"path\":\"/a\",\"tool\":\"claude\",\"last_used\":1714550000}]}",
      "{\"projects\":[{\"path\":\"/"
      "a\",\"tool\":\"claude\",\"last_used\":\"2026-13-01T00:00:00Z\"}]}",
      // A valid RFC 3339 year beyond what the clock type holds must be an
      // error, not an overflow.
      "{\"projects\":[{\"path\":\"/"
      "a\",\"tool\":\"claude\",\"last_used\":\"9999-12-31T23:59:59Z\"}]}",
      "{\"projects\":[{\"path\":7}]}",
      "{\"projects\":{}}",
      "{\"projects\":[1]}",
      "[]",
      "{\"projects\":[",
      "",
  };
  for (const char* text : damaged) {
    writeText(file(), text);
    EXPECT_FALSE(List().has_value()) << text;
    // Add has to fail too, since addAt reads the old list before writing; the file must then still
    // hold the same text.
    EXPECT_FALSE(Add("/b", "claude").has_value()) << text;
    EXPECT_EQ(readText(file()), text);
  }
}

TEST_F(StoreTest, ReadsWhatTheFormatAllows) {
  // Unknown members are ignored (and gone after the next Add), missing ones
  // are empty, null lists are empty, any zone offset is accepted.
  writeText(file(),
            "{\"version\":3,\"projects\":[{\"path\":\"/a\",\"tool\":\"codex\",\"pinned\":true,"
            "\"last_used\":\"2026-05-01T10:30:00.5+08:00\"},{\"path\":\"/b\"},"
            "{\"path\":\"/c\",\"tool\":\"claude\",\"last_used\":\"0001-01-01T00:00:00Z\"}]}");
  auto list = List();
  ASSERT_TRUE(list.has_value()) << list.error().message();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].Tool, "codex");
  // 10:30:00.5 at offset +08:00 is 02:30:00.5 in UTC.
  EXPECT_EQ((*list)[0].LastUsed, at("2026-05-01T02:30:00.5Z"));
  EXPECT_EQ((*list)[1].Tool, "");
  EXPECT_FALSE((*list)[1].LastUsed.has_value());

  // This add rewrites the whole file from the decoded entries, which is why the members that Entry
  // has no field for disappear.
  ASSERT_TRUE(addAt("/d", "claude", at("2026-06-01T00:00:00Z")));
  const std::string text = readText(file());
  EXPECT_EQ(text.find("pinned"), std::string::npos);
  EXPECT_EQ(text.find("version"), std::string::npos);
  EXPECT_NE(text.find("\"last_used\": \"2026-05-01T02:30:00.5Z\""), std::string::npos) << text;
  // An old entry's name is not worked out again from its path: /b had none and is written with an
  // empty one. Its absent time comes out as the zero time.
  EXPECT_NE(
      text.find(
          "\"path\": \"/b\",\n      \"name\": \"\",\n      \"tool\": \"\",\n      \"last_used\": "
          "\"0001-01-01T00:00:00Z\""),
      std::string::npos)
      << text;

  // These are valid JSON without a list, unlike the empty file above, which is an error.
  for (const char* empty : {"{}", "{\"projects\":null}", "null"}) {
    writeText(file(), empty);
    auto l = List();
    ASSERT_TRUE(l.has_value()) << empty;
    EXPECT_TRUE(l->empty()) << empty;
  }
}

#ifdef _WIN32
TEST_F(StoreTest, DriveLetterPathsIgnoreLetterCase) {
  ASSERT_TRUE(Add("C:\\Users\\Ann\\项目一", "claude"));
  ASSERT_TRUE(Add("c:\\users\\ANN\\项目一", "claude"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"c:\\users\\ANN\\项目一|claude"}));
  // The name is the part after the last backslash, so the path was split by Windows rules.
  EXPECT_NE(readText(file()).find("\"name\": \"项目一\""), std::string::npos);
}
#endif

}  // namespace
}  // namespace qorin::projects
