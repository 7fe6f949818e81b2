/*
 * Checks the daily log from its pure parts up to real files: names, date arithmetic and line
 * format first, then cleanup, opening and parallel writes in temporary folders. The file tests
 * read the bytes back and compare them with what the writers sent, so they rely on the fixed
 * nine-byte "HH:MM:SS " prefix and the "\r\n" ending. Tests of Open point the home variables at a
 * temporary folder, which keeps the real log folder out of reach.
 */
#include "logging/logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/localtime.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::logging {
namespace {

using testing::EnvGuard;
using testing::TempDir;

TEST(FileName, FixedWidthDate) {
  EXPECT_EQ(fileName({2026, 10, 24}), "qorin-2026-10-24.log");
  EXPECT_EQ(fileName({2027, 1, 5}), "qorin-2027-01-05.log");
}

TEST(DaysBefore, CarriesMonthAndYear) {
  struct Case {
    Day from;
    Day want;
  };
  // Five days back from 3 March is 26 February in a common year and 27 February in a leap year,
  // which has the 29th to step over.
  const Case cases[] = {
      {{2026, 10, 24}, {2026, 10, 19}},
      {{2026, 3, 3}, {2026, 2, 26}},
      {{2024, 3, 3}, {2024, 2, 27}},  // leap year
      {{2027, 1, 2}, {2026, 12, 28}},
  };
  for (const auto& c : cases) {
    Day got = daysBefore(c.from, 5);
    // Day has no equality operator, so the days are compared through their file names, which also
    // read well in a failure message.
    EXPECT_EQ(fileName(got), fileName(c.want)) << fileName(c.from);
  }
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = platform::readDir(dir);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(entries.has_value());
  if (!entries) return out;
  for (const auto& e : entries.value()) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Cleanup, KeepsTodayAndTheFiveDaysBefore) {
  TempDir dir;
  const Day today{2027, 1, 3};
  // Ten days, 2027-01-03 back to 2026-12-25. Offsets 0 to 5 must stay and 6 to 9 must go, across
  // the year boundary.
  for (int i = 0; i < 10; ++i) testing::writeText(dir.file(fileName(daysBefore(today, i))), "x");
  // Near misses: the first has the right prefix and suffix but "n" sorts after the digits of the
  // cutoff, the second fails on the suffix, the third on the prefix.
  for (const char* other : {"qorin-notes.log", "qorin-2020-01-01.txt", "other-2020-01-01.log"}) {
    testing::writeText(dir.file(other), "keep");
  }
  ASSERT_TRUE(platform::mkdirAll(dir.file("qorin-2019-01-01.logs")));
  cleanup(dir.path(), today);
  std::vector<std::string> want = {"other-2020-01-01.log", "qorin-2019-01-01.logs",
                                   "qorin-2020-01-01.txt", "qorin-notes.log"};
  for (int i = 0; i <= 5; ++i) want.push_back(fileName(daysBefore(today, i)));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(dir.path()), want);
}

TEST(Open, CreatesTheFolderAppendsWholeLinesAndCleansUp) {
  TempDir home;
  // Both variables are set so that the home moves on POSIX and Windows alike.
  EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  auto dir = Dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, platform::joinPath({home.path(), ".qorin", "logs"}));
  ASSERT_TRUE(platform::mkdirAll(*dir));
  testing::writeText(platform::joinPath(*dir, "qorin-2000-01-01.log"), "old");

  // The file is opened anew for each line, so the second round shows that opening appends and does
  // not truncate.
  for (const char* text : {"一", "二"}) {
    auto f = Open();
    ASSERT_TRUE(f) << f.error().message();
    ASSERT_TRUE((*f)->writeLine(text));
  }
  auto files = names(*dir);
  ASSERT_EQ(files.size(), 1u);  // the old file went, today's is the only one
  auto t = platform::toLocal(timefmt::now());
  EXPECT_EQ(files[0], fileName({t.year, t.month, t.day}));
  const std::string text = testing::readText(platform::joinPath(*dir, files[0]));
  // Each line takes 14 bytes: 9 for the time and space, 3 for one Chinese character in UTF-8, 2
  // for the line ending.
  ASSERT_EQ(text.size(), 2 * (9 + 3 + 2));
  // Offset 8 skips the time, whose digits vary; the second line starts at 14, hence 14 + 8 below.
  EXPECT_EQ(text.substr(8, 6), " 一\r\n");
  EXPECT_EQ(text.substr(14 + 8), " 二\r\n");
}

// Tasks running at once append to the same day's file, each reader thread of
// a task through the task's handle: no line may be lost or torn.
TEST(File, ConcurrentAppendsKeepEveryLineWhole) {
  TempDir dir;
  const std::string path = dir.file("qorin-2026-01-01.log");
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::unique_ptr<File>> handles;
  for (int h = 0; h < 2; ++h) {
    auto f = File::openAppend(path);
    ASSERT_TRUE(f) << f.error().message();
    handles.push_back(std::move(*f));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      File& f = *handles[t % 2];  // two threads per handle, two handles
      for (int i = 0; i < kLines; ++i)
        (void)f.writeLine("t=" + std::to_string(t) + " i=" + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  const std::string text = testing::readText(path);
  // The number expected next from each thread. A lost, repeated or reordered line breaks the
  // sequence.
  std::vector<int> next(kThreads, 0);
  size_t pos = 0, lines = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    ++lines;
    ASSERT_GT(line.size(), 9u) << line;
    const std::string body = line.substr(9);
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(body.c_str(), "t=%d i=%d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << line;  // each writer's lines whole and in order
  }
  // Needed besides the sequence check, which cannot notice lines missing from a thread's end.
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

TEST(FormatLine, TimeOfDayThenText) {
  EXPECT_EQ(formatLine({2026, 1, 2, 3, 4, 5}, "启动 qorin doctor"),
            "03:04:05 启动 qorin doctor\r\n");
}

TEST(Open, FailsWithoutAHomeFolder) {
  TempDir home;
  testing::writeText(home.file("file"), "");
  // A home that is a file: the folder cannot be made.
  EnvGuard env{{"HOME", home.file("file")}, {"USERPROFILE", home.file("file")}};
  EXPECT_FALSE(Open());
}

}  // namespace
}  // namespace qorin::logging
