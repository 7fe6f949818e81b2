// Unicode simple case folding: the comparison Windows applies to file names
// (a path typed in other letter case names the same folder there).
#pragma once

#include <string_view>

namespace qorin::casefold {

// The simple case folding of one code point (CaseFolding.txt, status C and
// S): the representative of its letter-case class, or r itself. Turkic-only
// folds (dotted and dotless i) are not applied, so "İ" and "i" stay distinct.
char32_t foldRune(char32_t r);

// True when a and b are equal after simple case folding of every code point.
// Invalid UTF-8 bytes only equal the same bytes.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace qorin::casefold
