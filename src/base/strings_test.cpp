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

}  // namespace
}  // namespace qorin
