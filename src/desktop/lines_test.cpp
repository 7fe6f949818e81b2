#include "desktop/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorin::desktop {
namespace {

// Hands the data out in pieces of a fixed size, as a pipe does.
class ChunkReader : public Reader {
 public:
  ChunkReader(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  Result<size_t> read(char* buf, size_t n) override {
    size_t k = std::min({n, chunk_, data_.size() - pos_});
    data_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }
  size_t pos_ = 0;

 private:
  std::string data_;
  size_t chunk_;
};

std::vector<std::string> linesOf(const std::string& data, size_t chunk) {
  std::vector<std::string> out;
  ChunkReader r(data, chunk);
  readLines(r, [&](std::string_view l) { out.emplace_back(l); });
  EXPECT_EQ(r.pos_, data.size());
  return out;
}

TEST(ReadLines, SplitsAtLineFeeds) {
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

TEST(ReadLines, LongLinesAreBoundedAndReadingGoesOn) {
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

TEST(ReadLines, FullLengthLineWithCRLFStaysOneLine) {
  const std::string full(kMaxLineBytes, 'y');
  EXPECT_EQ(linesOf(full + "\r\nz\n", 65536), (std::vector<std::string>{full, "z"}));
}

}  // namespace
}  // namespace qorin::desktop
