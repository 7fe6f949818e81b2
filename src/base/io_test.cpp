/*
 * Pins down how much input readLine consumes and how it tells a blank line, an overlong line and
 * the end of input apart.
 */
#include "base/io.h"

#include <gtest/gtest.h>

namespace qorin {
namespace {

TEST(ReadLine, StopsAtTheLineBreakAndLeavesTheRest) {
  StringReader r("yes\nno\nlast");
  auto a = readLine(r, 64);
  EXPECT_EQ(a.status, LineResult::Line);
  EXPECT_EQ(a.line, "yes");
  // Three letters and the line break make 4; a higher count would mean bytes of the next line were
  // lost.
  EXPECT_EQ(r.consumed(), 4u);
  EXPECT_EQ(readLine(r, 64).line, "no");
  auto c = readLine(r, 64);
  EXPECT_EQ(c.status, LineResult::Line);  // a last line without "\n" counts
  EXPECT_EQ(c.line, "last");
  EXPECT_EQ(readLine(r, 64).status, LineResult::Eof);
}

TEST(ReadLine, TooLongAndEmptyInput) {
  StringReader r(std::string(10, 'x') + "\n");
  EXPECT_EQ(readLine(r, 9).status, LineResult::TooLong);
  // Nine bytes fit a limit of nine, because the line break is not counted.
  StringReader exact(std::string(9, 'x') + "\n");
  EXPECT_EQ(readLine(exact, 9).status, LineResult::Line);
  StringReader empty("");
  EXPECT_EQ(readLine(empty, 9).status, LineResult::Eof);
  StringReader blank("\n");
  auto b = readLine(blank, 9);
  EXPECT_EQ(b.status, LineResult::Line);
  EXPECT_EQ(b.line, "");
}

}  // namespace
}  // namespace qorin
