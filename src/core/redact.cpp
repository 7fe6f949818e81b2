// GCC 12 reports maybe-uninitialized inside <regex>'s own copies of its
// matcher functions once they are inlined: a false alarm in the library, so
// it is silenced for this file only, before any header is read. Clang has
// no such warning (and would refuse the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "core/redact.h"

#include <algorithm>
#include <functional>
#include <regex>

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

const std::regex& urlUser() {
  static const std::regex re(R"(([A-Za-z][A-Za-z0-9+.\-]*://)([^/\s@'"]+)@)");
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

std::string withoutKnown(std::string text, std::vector<std::string> known) {
  // Longest first, so a secret that contains another goes whole.
  std::sort(known.begin(), known.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& secret : known) {
    if (secret.size() < kMinKnownSecret) continue;
    for (size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kRedacted.size())) {
      text.replace(at, secret.size(), kRedacted);
    }
  }
  return text;
}

}  // namespace

std::string redactURLUser(std::string_view address) {
  return replaceAll(std::string(address), urlUser(), [](const std::smatch& m) {
    const bool password = m[2].str().find(':') != std::string::npos;
    return m[1].str() + std::string(kRedacted) + (password ? ":" + std::string(kRedacted) : "") +
           "@";
  });
}

std::string redactSecrets(std::string_view input, const std::vector<std::string>& known) {
  std::string text = withoutKnown(std::string(input), known);
  text = redactURLUser(text);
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
