#include "base/casefold.h"

#include <gtest/gtest.h>

#include <string>

namespace qorin::casefold {
namespace {

struct FoldCase {
  const char* a;
  const char* b;
  bool equal;
};

// Letters whose folding is not "add 32", and pairs that must stay apart.
const FoldCase kCases[] = {
    // ASCII and Latin-1
    {"C:\\Users\\Ann\\Proj", "c:\\users\\ann\\PROJ", true},
    {"ÀÉÎÕÜ", "àéîõü", true},
    {"Ø Þ", "ø þ", true},
    {"Ÿ", "ÿ", true},   // U+0178 lives in Latin Extended-A, its lower case in Latin-1
    {"×", "÷", false},  // the two non-letters inside the Latin-1 letter ranges
    // Latin Extended-A and -B
    {"ĀĒĪŌŪ", "āēīōū", true},
    {"Ł Ń Ź Ž", "ł ń ź ž", true},
    {"Ǆ", "ǆ", true},
    {"ǅ", "Ǆ", true},  // title-case digraph
    {"Ǉ ǈ", "ǉ ǉ", true},
    {"Ƀ", "ƀ", true},
    {"Ș Ț", "ș ț", true},
    {"Ɓ", "ɓ", true},  // folds into IPA Extensions
    // Special folds
    {"K", "k", true},  // U+212A KELVIN SIGN
    {"K", "K", true},
    {"Å", "å", true},  // U+212B ANGSTROM SIGN
    {"Å", "Å", true},
    {"ſ", "S", true},    // U+017F LONG S
    {"µ", "Μ", true},    // U+00B5 MICRO SIGN and GREEK CAPITAL MU
    {"ẞ", "ß", true},    // U+1E9E CAPITAL SHARP S
    {"ß", "ss", false},  // full folding would make these equal; simple folding does not
    {"İ", "i", false},   // Turkic folds are not applied
    {"ı", "I", false},
    {"ﬅ", "ﬆ", true},
    // Greek
    {"ΑΒΓΔ", "αβγδ", true},
    {"Σ", "ς", true},
    {"ς", "σ", true},
    {"ϐ", "Β", true},
    {"ϑ", "ϴ", true},
    {"ϴ", "θ", true},
    {"ͅ", "Ι", true},   // U+0345 COMBINING YPOGEGRAMMENI
    {"ι", "ι", true},  // U+1FBE
    {"Ά", "ά", true},
    {"ᾈ", "ᾀ", true},
    {"Ω", "ω", true},  // U+2126 OHM SIGN
    // Cyrillic
    {"МОСКВА", "москва", true},
    {"Ѐ Ё Џ", "ѐ ё џ", true},
    {"Ѡ Ҋ Ӂ Ԁ", "ѡ ҋ ӂ ԁ", true},
    {"Ӏ", "ӏ", true},
    {"ᲀ", "В", true},  // U+1C80 old-style small ve
    {"ᲈ", "ꙋ", true},
    // Armenian
    {"ԱԲԳՖ", "աբգֆ", true},
    // Georgian, Cherokee, Glagolitic
    {"Ა", "ა", true},  // U+1C90 Mtavruli
    {"Ꭰ", "ꭰ", true},  // Cherokee folds to its capitals
    {"Ⰰ", "ⰰ", true},
    // Full-width Latin
    {"ＡＢＣＺ", "ａｂｃｚ", true},
    {"Ａ", "A", false},
    // Beyond the BMP
    {"𐐀", "𐐨", true},        // Deseret
    {"𞤀", "𞤢", true},  // Adlam
    // Not letters, different letters, different lengths
    {"项目", "项目", true},
    {"项目一", "项目二", false},
    {"a", "b", false},
    {"abc", "ab", false},
    {"", "", true},
    {"", "a", false},
};

TEST(CaseFold, EqualFoldTable) {
  for (const auto& c : kCases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(equalFold(c.b, c.a), c.equal) << c.b << " vs " << c.a << " (reversed)";
  }
}

TEST(CaseFold, InvalidBytesMatchOnlyThemselves) {
  EXPECT_TRUE(equalFold(std::string("A\xff"), std::string("a\xff")));
  EXPECT_FALSE(equalFold(std::string("a\xff"), std::string("a\xfe")));
  // A stray byte is not the replacement character it decodes to.
  EXPECT_FALSE(equalFold(std::string("a\xff"), "a\xEF\xBF\xBD"));
  EXPECT_FALSE(equalFold(std::string("\xC3"), "\xC3\x80"));
}

TEST(CaseFold, FoldRuneIsIdempotentAndStable) {
  // Folding a folded rune changes nothing, and every member of a class meets
  // at one representative.
  for (char32_t r = 0; r < 0x20000; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    const char32_t f = foldRune(r);
    ASSERT_EQ(foldRune(f), f) << std::hex << static_cast<uint32_t>(r);
  }
  EXPECT_EQ(foldRune(U'K'), U'k');
  EXPECT_EQ(foldRune(U'\u212A'), U'k');
  EXPECT_EQ(foldRune(U'\u03C2'), U'\u03C3');
  EXPECT_EQ(foldRune(U'\u0130'), U'\u0130');
  EXPECT_EQ(foldRune(U'\u4E00'), U'\u4E00');
}

}  // namespace
}  // namespace qorin::casefold
