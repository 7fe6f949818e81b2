// Text helpers with the exact semantics the console output relies on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorin {

// Unicode white space as the text rules define it: \t \n \v \f \r, blank,
// U+0085, U+00A0 and the other Unicode space separators.
bool isSpaceRune(char32_t r);
std::string_view trimSpace(std::string_view s);

// Lower-cases every letter that has a simple lower-case mapping (ASCII and the
// common non-ASCII alphabets); other bytes pass through unchanged.
std::string toLower(std::string_view s);
std::string asciiLower(std::string_view s);

// Double-quoted, escaped text in the style of "%q": printable characters stay,
// others become \n, \t, \xNN, \uNNNN or \UNNNNNNNN.
std::string quote(std::string_view s);

// "%-Ns": pads on the right with blanks to `width` characters (code points).
std::string padRight(std::string_view s, size_t width);

std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool containsFold(std::string_view haystack, std::string_view needle);  // ASCII case-insensitive
bool equalFoldASCII(std::string_view a, std::string_view b);

// UTF-8 decoding: returns the code point at s[i] and advances i; an invalid
// byte yields U+FFFD and advances by one.
char32_t decodeRune(std::string_view s, size_t& i);
void appendRune(std::string& out, char32_t r);
bool validUTF8(std::string_view s);
size_t runeCount(std::string_view s);

// UTF-8 <-> UTF-16 (Win32 calls). Invalid input is replaced by U+FFFD.
std::u16string toUTF16(std::string_view s);
std::string fromUTF16(std::u16string_view s);

std::string hexLower(const uint8_t* data, size_t n);

// Text from a server or a file made fit to print inside one of our own lines:
// CR, LF, TAB and the line and paragraph separators become a blank, every
// other control character (C0, DEL, C1) is dropped, an invalid UTF-8 byte
// becomes U+FFFD, blanks at both ends go. Longer than `maxRunes` code points,
// it is cut and ends in "…", which counts towards `maxRunes`.
std::string oneLine(std::string_view text, size_t maxRunes);

}  // namespace qorin
