/*
 * Parses JSON with nlohmann's library and writes it with an encoder of its own, which fixes number
 * notation, escapes and indentation. Parsing repairs invalid UTF-8 first, then surrogate escapes
 * without a partner, and turns the library's exceptions into Errors. The encoder recurses into
 * nested values, while withinDepth measures nesting with an explicit stack.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "base/strings.h"

namespace qorin::json {

std::string formatNumber(double d) {
  char buf[64];
  const double a = std::fabs(d);
  // Numbers below 1e-6 or from 1e21 on use an exponent. Zero is excluded, or it would come out as
  // 0e+00. The bounds also keep fixed notation to 21 integer digits, so it fits in buf.
  const bool expForm = a != 0 && (a < 1e-6 || a >= 1e21);
  auto res = expForm ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific)
                     : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string out(buf, res.ptr);
  if (!expForm && a >= 9007199254740992.0) {
    // Above 2^53 fixed notation would spell out the double's exact binary
    // value (2^64 as 18446744073709551616); readers of these files write
    // the shortest digits padded with zeros (18446744073709552000).
    res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string digits;
    // Collects the digits without sign and point: 1.8446744073709552e+19 gives the 17 digits
    // 18446744073709552.
    for (size_t i = 0; i < e; ++i) {
      if (sci[i] >= '0' && sci[i] <= '9') digits += sci[i];
    }
    size_t exp10 = 0;
    (void)std::from_chars(sci.data() + e + 2, sci.data() + sci.size(), exp10);  // after "e+"
    const size_t intDigits = exp10 + 1;
    // Exponent 19 means 20 integer digits, so three zeros are added. Doubles this large are whole
    // numbers and their shortest form has no more digits than that, so nothing is cut off.
    digits.resize(intDigits, '0');
    out = (d < 0 ? "-" : "") + digits;
  }
  if (expForm) {
    // e-07 -> e-7, as the readers of these files write it.
    const size_t n = out.size();
    // Only this pattern has a zero to drop: 1e-10 stays as it is, and positive exponents start at
    // 21.
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
  }
  return out;
}

namespace {

void encodeString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    // decodeRune moves i past what it read, so the bytes from start to i are the source of r. The
    // loop relies on this to advance.
    char32_t r = decodeRune(s, i);
    if (r < 0x80) {
      switch (r) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += hex[r >> 4];
          out += hex[r & 15];
          break;
        default:
          if (r < 0x20) {
            out += "\\u00";
            out += hex[r >> 4];
            out += hex[r & 15];
          } else {
            out += static_cast<char>(r);
          }
      }
    } else if (r == 0x2028 || r == 0x2029) {
      // Both are legal in JSON, but older JavaScript treats them as line breaks inside a string
      // literal.
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else if (r == 0xFFFD && i - start == 1) {
      // Consuming a single byte marks an invalid one. A genuine U+FFFD is three bytes long and is
      // copied by the branch below.
      out += "\uFFFD";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out += '"';
}

// depth is the level of v itself: children are indented by indent * (depth + 1) spaces and the
// closing bracket by indent * depth, so 4 and 2 for indent 2 at depth 1. A negative indent writes
// everything on one line.
template <typename J>
void encodeValue(std::string& out, const J& v, int indent, int depth) {
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<size_t>(indent * d), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(v.template get<int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(v.template get<uint64_t>());
      return;
    case nlohmann::json::value_t::number_float: {
      const double d = v.template get<double>();
      // JSON has no notation for NaN or infinity, so they are written as null.
      out += std::isfinite(d) ? formatNumber(d) : "null";
      return;
    }
    case nlohmann::json::value_t::string:
      encodeString(out, v.template get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::binary:
      out += "null";
      return;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) newline(depth + 1);
        encodeValue(out, item, indent, depth + 1);
      }
      if (indent >= 0) newline(depth);
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) newline(depth + 1);
        encodeString(out, it.key());
        out += indent >= 0 ? ": " : ":";
        encodeValue(out, it.value(), indent, depth + 1);
      }
      if (indent >= 0) newline(depth);
      out += '}';
      return;
    }
  }
}

// The parser rejects invalid UTF-8; the files we read come from other tools
// and editors, so repair instead of refusing them.
std::string repairUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t r = decodeRune(text, i);
    if (r == 0xFFFD && i - start == 1) {
      out += "\uFFFD";
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escapedUnit(std::string_view text, size_t at) {
  // The length check comes first, so `at` may lie near or past the end, as it can when a partner
  // is looked for after the last escape.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int d = hexDigit(text[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// A "\uD800" escape without its partner is valid JSON, but the parser refuses
// it; like invalid UTF-8 it becomes U+FFFD, so files other tools wrote stay
// readable. Only escapes inside strings are looked at.
std::string repairSurrogateEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!inString) {
      if (c == '"') inString = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const int unit = escapedUnit(text, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = escapedUnit(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 12;
      } else {
        // Only the lone half is replaced; what follows it is examined by itself in the next round.
        out += "\\uFFFD";
        i += 6;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 6;
    } else {
      // Any other escape is two characters as far as string ends go.
      out.append(text.substr(i, 2));
      i += 2;
    }
  }
  return out;
}

// Without recursion: the document being measured may be deeper than the stack.
template <typename J>
bool withinDepthImpl(const J& root) {
  // The root has depth 1 and scalars count too, so [[1]] reaches depth 3. A depth equal to
  // kMaxDepth still passes.
  std::vector<std::pair<const J*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth) return false;
    if (v->is_structured()) {
      for (const auto& child : *v) stack.push_back({&child, depth + 1});
    }
  }
  return true;
}

template <typename J>
Result<J> parseImpl(std::string_view text, bool allowTrailing) {
  // text is only a view, so the repaired copies need owners that live until parsing is done;
  // inside the if blocks they would be gone too early.
  std::string repaired;
  if (!validUTF8(text)) {
    repaired = repairUTF8(text);
    text = repaired;
  }
  std::string escapesRepaired;
  if (text.find("\\u") != std::string_view::npos) {
    escapesRepaired = repairSurrogateEscapes(text);
    text = escapesRepaired;
  }
  try {
    if (!allowTrailing) return J::parse(text.begin(), text.end());
    // Read exactly one value and ignore what follows it.
    J result;
    std::string s(text);
    // nlohmann reads the first value of an input stream and stops there.
    std::istringstream in(s);
    in >> result;
    return result;
  } catch (const nlohmann::json::exception& e) {
    std::string msg = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 1: ..." -> keep the part
    // after the tag
    if (auto pos = msg.find("] "); pos != std::string::npos) msg = msg.substr(pos + 2);
    return fail("JSON 格式错误：" + msg);
  }
}

}  // namespace

std::string encode(const Value& v, int indent) {
  std::string out;
  encodeValue(out, v, indent, 0);
  return out;
}

std::string encode(const Ordered& v, int indent) {
  std::string out;
  encodeValue(out, v, indent, 0);
  return out;
}

bool needsRepair(std::string_view text) {
  if (!validUTF8(text)) return true;
  return text.find("\\u") != std::string_view::npos && repairSurrogateEscapes(text) != text;
}

bool withinDepth(const Value& root) { return withinDepthImpl(root); }
bool withinDepth(const Ordered& root) { return withinDepthImpl(root); }

Result<Value> parse(std::string_view text, bool allowTrailing) {
  return parseImpl<Value>(text, allowTrailing);
}

Result<Ordered> parseOrdered(std::string_view text, bool allowTrailing) {
  return parseImpl<Ordered>(text, allowTrailing);
}

}  // namespace qorin::json
