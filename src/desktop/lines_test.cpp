#include "desktop/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorin::desktop {
namespace {

// Feeds the data in pieces of a fixed size, as a child's pipe delivers it.
std::vector<std::string> linesOf(const std::string& data, size_t chunk) {
  std::vector<std::string> out;
  LineSplitter splitter([&](std::string_view l) { out.emplace_back(l); });
  for (size_t at = 0; at < data.size(); at += chunk) {
    splitter.feed(std::string_view(data).substr(at, chunk));
  }
  splitter.finish();
  return out;
}

TEST(LineSplitter, SplitsAtLineFeeds) {
  using V = std::vector<std::string>;
  struct Case {
    std::string data;
    V lines;
  };
  const Case cases[] = {
      {"[提示] a\r\n[提示] b", V{"[提示] a", "[提示] b"}},
      {"a\nb\n", V{"a", "b"}},
      {"a\n\nb", V{"a", "", "b"}},
      {"\n", V{""}},
      {"", V{}},
      {"a\rb\r\r\n", V{"a\rb\r"}},  // only the "\r" right before "\n" goes
      {"tail\r", V{"tail\r"}},
      {"中文 输出\r\n第二行", V{"中文 输出", "第二行"}},
  };
  for (const auto& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{4096}}) {
      EXPECT_EQ(linesOf(c.data, chunk), c.lines)
          << testing::PrintToString(c.data) << " chunk " << chunk;
    }
  }
}

TEST(LineSplitter, LongLinesAreBoundedAndReadingGoesOn) {
  const std::string huge(3 * kMaxLineBytes + 10, 'x');
  auto lines = linesOf("before\n" + huge + "\nafter\n", 4096);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "before");
  EXPECT_EQ(lines.back(), "after");
  std::string joined;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kMaxLineBytes);
    EXPECT_FALSE(lines[i].empty());
    joined += lines[i];
  }
  EXPECT_EQ(joined, huge);  // nothing lost, nothing repeated
}

TEST(LineSplitter, FullLengthLineWithCRLFStaysOneLine) {
  const std::string full(kMaxLineBytes, 'y');
  EXPECT_EQ(linesOf(full + "\r\nz\n", 65536), (std::vector<std::string>{full, "z"}));
}

}  // namespace
}  // namespace qorin::desktop
