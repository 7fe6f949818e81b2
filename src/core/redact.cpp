// GCC 12 reports maybe-uninitialized inside <regex>'s own copies of its
// matcher functions once they are inlined: a false alarm in the library, so
// it is silenced for this file only, before any header is read. Clang has
// no such warning (and would refuse the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "core/redact.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <regex>
#include <unordered_set>

#include "base/strings.h"
#include "base/url.h"

namespace qorin::core {

namespace {

constexpr size_t kMinKnownSecret = 6;
// Shorter runs are words, versions and paths; keys are longer.
constexpr size_t kMinKeyRun = 32;

using Replacer = std::function<std::string(const std::smatch&)>;

std::string replaceAll(const std::string& text, const std::regex& re, const Replacer& with) {
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.cbegin(), text.cend(), re), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.append(last, m[0].first);
    out += with(m);
    last = m[0].second;
  }
  out.append(last, text.cend());
  return out;
}

const std::regex& address() {
  static const std::regex re(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"<>]+)");
  return re;
}

const std::regex& headerValue() {
  static const std::regex re(
      R"(((?:proxy-)?authorization|x-api-key|api-key)(["']?\s*[:=]\s*["']?)(?:(bearer|basic|token)\s+)?[^\s,;"']+)",
      std::regex::icase);
  return re;
}

const std::regex& namedValue() {
  static const std::regex re(
      R"(([A-Za-z0-9_.\-]*(?:key|token|secret|passw(?:or)?d|pwd)[A-Za-z0-9_.\-]*)(["']?\s*[:=]\s*["']?)([^"'\s,&;}]+))",
      std::regex::icase);
  return re;
}

const std::regex& queryValue() {
  static const std::regex re(R"(([?&;](?:sig|signature|auth|credential|code)=)([^&\s#"']+))",
                             std::regex::icase);
  return re;
}

const std::regex& skKey() {
  static const std::regex re(R"(sk-[A-Za-z0-9_\-]{6,})");
  return re;
}

const std::regex& longRun() {
  static const std::regex re(R"([A-Za-z0-9+/_\-]{32,}={0,2})");
  return re;
}

// A long run counts as a key when it mixes digits and letters the way
// encoded random bytes do: both letter cases, or hexadecimal throughout.
bool looksLikeKey(std::string_view run) {
  bool digit = false, upper = false, lower = false, hex = true;
  for (char c : run) {
    digit = digit || (c >= '0' && c <= '9');
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
    hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  }
  return run.size() >= kMinKeyRun && digit && (upper || lower) && ((upper && lower) || hex);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of `digits` hexadecimal digits at text[at], or -1.
long hexAt(std::string_view text, size_t at, size_t digits) {
  if (at + digits > text.size()) return -1;
  long v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int h = hexValue(text[at + i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// "&#47;", "&#x2F;", "&#X2f;": the character and the end of the reference.
std::optional<std::pair<char32_t, size_t>> numericEntity(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "&#") return std::nullopt;
  size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const size_t first = i;
  unsigned long v = 0;
  for (; i < text.size() && i - first < 8; ++i) {
    const int d = hex ? hexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) break;
    v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
  }
  if (i == first || i >= text.size() || text[i] != ';') return std::nullopt;
  return std::pair<char32_t, size_t>{static_cast<char32_t>(v), i + 1};
}

std::string_view namedEntity(char32_t r) {
  switch (r) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '/':
      return "&sol;";
    case '+':
      return "&plus;";
    case '=':
      return "&equals;";
    case ':':
      return "&colon;";
    case '.':
      return "&period;";
    case '_':
      return "&lowbar;";
    case '-':
      return "&hyphen;";
    case '%':
      return "&percnt;";
    case '#':
      return "&num;";
    case '?':
      return "&quest;";
    case '@':
      return "&commat;";
    case '$':
      return "&dollar;";
    case '!':
      return "&excl;";
    case '*':
      return "&ast;";
    case ',':
      return "&comma;";
    case ';':
      return "&semi;";
    case '~':
      return "&tilde;";
    case '^':
      return "&Hat;";
    case '|':
      return "&vert;";
    case '\\':
      return "&bsol;";
    default:
      return {};
  }
}

char jsonShortEscape(char32_t r) {
  switch (r) {
    case '/':
      return '/';
    case '\\':
      return '\\';
    case '"':
      return '"';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

// Finds a known secret written the ways a server or a log may echo it: as it
// is, JSON-escaped ("\/", "\u0041" in any case, surrogate pairs),
// percent-encoded (any case; "+" for a blank) or as HTML character
// references, each character in whichever of these forms, mixed freely.
class KnownSecret {
 public:
  explicit KnownSecret(std::string_view secret) {
    for (size_t i = 0; i < secret.size();) {
      const size_t start = i;
      const char32_t r = decodeRune(secret, i);
      runes_.push_back({r, std::string(secret.substr(start, i - start))});
    }
  }

  // The end of an occurrence starting at text[at], or npos. Without
  // recursion: a credentials file may hold strings of any length.
  size_t matchAt(std::string_view text, size_t at) const {
    if (runes_.empty() || at >= text.size()) return std::string_view::npos;
    const char c = text[at];
    if (c != runes_[0].bytes[0] && c != '%' && c != '+' && c != '\\' && c != '&')
      return std::string_view::npos;
    // (rune index, text position) still to try; a state tried once has
    // failed, which keeps runs of ambiguous escapes ("\\\\…") linear.
    std::vector<std::pair<size_t, size_t>> todo{{0, at}};
    std::unordered_set<uint64_t> tried;
    while (!todo.empty()) {
      const auto [k, pos] = todo.back();
      todo.pop_back();
      if (k == runes_.size()) return pos;
      Ends ends;
      forms(text, runes_[k], pos, ends);
      for (size_t i = ends.count; i-- > 0;) {
        const uint64_t state = (static_cast<uint64_t>(k + 1) << 40) ^ ends.at[i];
        if (tried.insert(state).second) todo.push_back({k + 1, ends.at[i]});
      }
    }
    return std::string_view::npos;
  }

 private:
  struct Rune {
    char32_t value;
    std::string bytes;
  };
  struct Ends {
    std::array<size_t, 6> at{};
    size_t count = 0;
    void push_back(size_t e) {
      if (count < at.size()) at[count++] = e;
    }
  };

  // Every end of one written form of `r` at text[at].
  static void forms(std::string_view text, const Rune& r, size_t at, Ends& ends) {
    if (at >= text.size()) return;
    if (text.compare(at, r.bytes.size(), r.bytes) == 0) ends.push_back(at + r.bytes.size());
    switch (text[at]) {
      case '%': {
        size_t i = at;
        for (char b : r.bytes) {
          if (i >= text.size() || text[i] != '%' ||
              hexAt(text, i + 1, 2) != static_cast<unsigned char>(b)) {
            i = std::string_view::npos;
            break;
          }
          i += 3;
        }
        if (i != std::string_view::npos) ends.push_back(i);
        if (r.value == ' ' && text.substr(at, 3) == "%20") ends.push_back(at + 3);
        break;
      }
      case '+':
        if (r.value == ' ') ends.push_back(at + 1);
        break;
      case '\\': {
        const char shortForm = jsonShortEscape(r.value);
        if (shortForm != 0 && at + 1 < text.size() && text[at + 1] == shortForm)
          ends.push_back(at + 2);
        if (at + 1 < text.size() && text[at + 1] == 'u') {
          const long unit = hexAt(text, at + 2, 4);
          if (unit >= 0 && static_cast<char32_t>(unit) == r.value) ends.push_back(at + 6);
          if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(at + 6, 2) == "\\u") {
            const long low = hexAt(text, at + 8, 4);
            if (low >= 0xDC00 && low <= 0xDFFF &&
                0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                        (static_cast<char32_t>(low) - 0xDC00) ==
                    r.value)
              ends.push_back(at + 12);
          }
        }
        break;
      }
      case '&': {
        if (auto ref = numericEntity(text, at); ref && ref->first == r.value)
          ends.push_back(ref->second);
        const std::string_view name = namedEntity(r.value);
        if (!name.empty() && text.compare(at, name.size(), name) == 0)
          ends.push_back(at + name.size());
        break;
      }
      default:
        break;
    }
  }

  std::vector<Rune> runes_;
};

std::string withoutKnown(std::string text, std::vector<std::string> known) {
  // Longest first, so a secret that contains another goes whole.
  std::sort(known.begin(), known.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& secret : known) {
    if (secret.size() < kMinKnownSecret) continue;
    const KnownSecret finder(secret);
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
      const size_t end = finder.matchAt(text, at);
      if (end == std::string_view::npos) {
        out += text[at++];
        continue;
      }
      out += kRedacted;
      at = end;
    }
    text = std::move(out);
  }
  return text;
}

}  // namespace

std::string redactSecrets(std::string_view input, const std::vector<std::string>& known) {
  std::string text = withoutKnown(std::string(input), known);
  text = replaceAll(text, address(),
                    [](const std::smatch& m) { return url::withoutCredentials(m[0].str()); });
  text = replaceAll(text, headerValue(), [](const std::smatch& m) {
    return m[1].str() + m[2].str() + (m[3].matched ? m[3].str() + " " : "") +
           std::string(kRedacted);
  });
  text = replaceAll(text, namedValue(), [](const std::smatch& m) {
    return m[1].str() + m[2].str() + std::string(kRedacted);
  });
  text = replaceAll(text, queryValue(),
                    [](const std::smatch& m) { return m[1].str() + std::string(kRedacted); });
  text = replaceAll(text, skKey(), [](const std::smatch&) { return std::string(kRedacted); });
  text = replaceAll(text, longRun(), [](const std::smatch& m) {
    return looksLikeKey(m[0].str()) ? std::string(kRedacted) : m[0].str();
  });
  return text;
}

}  // namespace qorin::core
