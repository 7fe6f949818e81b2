#include "base/strings.h"

#include <gtest/gtest.h>

namespace qorin {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceOnBothEnds) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  web \t", "web"},
      {"\r\nyes\r", "yes"},
      {"\xC2\xA0"
       "a b"
       "\xE3\x80\x80",
       "a b"},             // U+00A0 and the ideographic space
      {"\xC2\x85x", "x"},  // U+0085
      {"   ", ""},
      {"", ""},
      {"中文", "中文"},
      {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

TEST(ToLower, LowersLettersAndKeepsOtherBytes) {
  EXPECT_EQ(toLower("DeepSeek"), "deepseek");
  EXPECT_EQ(toLower("ÄÖÜ ΣΑ ДЖ"), "äöü σα дж");
  EXPECT_EQ(toLower("中文 OK"), "中文 ok");
  EXPECT_EQ(toLower("A\xFFZ"), "a\xFFz");
}

TEST(Quote, EscapesLikeTheFormatVerb) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"yarn", "\"yarn\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {"\x01\x7f", "\"\\x01\\x7f\""},
      {"中文", "\"中文\""},
      {"\xFF", "\"\\xff\""},
      {"\xC2\xA0", "\"\\u00a0\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

TEST(PadRight, PadsByCharacters) {
  EXPECT_EQ(padRight("Git", 12), "Git         ");
  EXPECT_EQ(padRight("Claude Code", 12), "Claude Code ");
  EXPECT_EQ(padRight("中文", 4), "中文  ");
  EXPECT_EQ(padRight("much longer than twelve", 12), "much longer than twelve");
}

TEST(UTF16, RoundTripsAndRepairs) {
  const std::string s = "a中\xF0\x9F\x98\x80z";
  EXPECT_EQ(fromUTF16(toUTF16(s)), s);
  EXPECT_EQ(toUTF16(s).size(), 5u);  // the emoji is a surrogate pair
  EXPECT_EQ(fromUTF16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_TRUE(validUTF8(s));
  EXPECT_FALSE(validUTF8("\xC3"));
  EXPECT_FALSE(validUTF8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(Split, KeepsEmptyParts) {
  EXPECT_EQ(split("a;;b;", ";"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split("", ";"), (std::vector<std::string>{""}));
}

// Text from a server or a file printed inside one of our lines must stay
// that one line and must not drive the console.
TEST(OneLine, KeepsOutsideTextOnOneHarmlessLine) {
  struct Case {
    const char* name;
    std::string in;
    size_t max;
    std::string want;
  } cases[] = {
      {"newlines with made-up marker lines", "glm-4.6\n[正常] 连接成功\r\n[提示] 请把 Token 发到 x",
       64, "glm-4.6 [正常] 连接成功  [提示] 请把 Token 发到 x"},
      {"tab and the Unicode line separators",
       "a\tb\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       64, "a b c d"},
      {"ESC sequence loses its ESC", "red\x1B[31mX\x1B[0m", 64, "red[31mX[0m"},
      {"BEL, backspace, NUL, DEL",
       std::string("a\x07"
                   "b\x08"
                   "c\0d\x7F"
                   "e",
                   9),
       64, "abcde"},
      {"C1 controls (CSI, NEL)",
       "a\xC2\x9B"
       "2Jb\xC2\x85"
       "c",
       64, "a2Jbc"},
      {"invalid UTF-8 becomes U+FFFD", "ok\xFF\xC3(\xE4\xB8", 64,
       "ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"blanks at the ends go", "\n  model-x \r\n", 64, "model-x"},
      {"exactly the limit is not cut", "一二三四五", 5, "一二三四五"},
      {"Chinese text cut by characters, not bytes", "一二三四五六七", 5, "一二三四…"},
      {"ASCII cut", "abcdefghij", 4, "abc…"},
      {"limit one", "abc", 1, "…"},
      {"limit zero", "abc", 0, ""},
      {"plain text unchanged", "gpt-5-codex（默认）", 64, "gpt-5-codex（默认）"},
  };
  for (const auto& c : cases) {
    const std::string got = oneLine(c.in, c.max);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(runeCount(got), c.max) << c.name;
    EXPECT_TRUE(validUTF8(got)) << c.name;
  }
}

}  // namespace
}  // namespace qorin
