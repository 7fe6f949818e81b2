// Each task of the desktop program opens the day's log for itself, and a child
// may print lines as long as the line splitter hands over (64 KiB): such
// lines from several handles at once still land whole, one after another.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/logging.h"
#include "support/testutil.h"

namespace qorin::logging {
namespace {

TEST(FileConcurrency, LongLinesThroughOneHandlePerTaskStayWhole) {
  testing::TempDir dir;
  const std::string path = dir.file("qorin-2026-02-03.log");
  constexpr int kTasks = 4, kLines = 60;
  // Lengths around the usual buffer and pipe sizes, up to the longest line.
  const size_t lengths[] = {1, 511, 4095, 4097, 65536, 8191, 30000};
  auto body = [&](int t, int i) {
    const size_t n = lengths[static_cast<size_t>(i) % std::size(lengths)];
    return "t=" + std::to_string(t) + " i=" + std::to_string(i) + " " +
           std::string(n, static_cast<char>('a' + t));
  };
  std::vector<std::thread> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.emplace_back([&, t] {
      auto f = File::openAppend(path);
      ASSERT_TRUE(f) << f.error().message();
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE((*f)->writeLine(body(t, i)));
    });
  }
  for (auto& th : tasks) th.join();

  const std::string text = testing::readText(path);
  std::vector<int> next(kTasks, 0);
  size_t pos = 0;
  int lines = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    ++lines;
    ASSERT_GT(line.size(), 9u);
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + 9, "t=%d i=%d", &t, &i), 2) << line.substr(0, 40);
    ASSERT_TRUE(t >= 0 && t < kTasks);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
    EXPECT_EQ(line.substr(9), body(t, i))
        << "torn line of task " << t;  // whole, nothing of another task inside
  }
  EXPECT_EQ(lines, kTasks * kLines);
}

}  // namespace
}  // namespace qorin::logging
