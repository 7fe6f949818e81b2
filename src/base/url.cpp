#include "base/url.h"

#include <algorithm>

#include "base/strings.h"

namespace qorin::url {

namespace {

enum class Mode { Path, Host, Zone, Fragment, UserPassword };

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool shouldEscapeHost(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"':
      return false;
    default:
      return true;
  }
}

Error parseError(std::string_view op, std::string_view raw, const std::string& why) {
  return Error(std::string(op) + " " + quote(raw) + ": " + why);
}

Result<std::string> unescape(std::string_view s, Mode mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        std::string bad(s.substr(i, 3));
        return fail("invalid URL escape " + quote(bad));
      }
      const char decoded = static_cast<char>(unhex(s[i + 1]) * 16 + unhex(s[i + 2]));
      if (mode == Mode::Host && static_cast<unsigned char>(decoded) < 0x80 && decoded != '%') {
        // Only %-encoded non-ASCII is allowed in a host name.
        return fail("invalid URL escape " + quote(s.substr(i, 3)));
      }
      out += decoded;
      i += 2;
      continue;
    }
    if ((mode == Mode::Host || mode == Mode::Zone) && static_cast<unsigned char>(c) < 0x80 &&
        shouldEscapeHost(static_cast<unsigned char>(c))) {
      return fail("invalid character " + quote(std::string(1, c)) + " in host name");
    }
    out += c;
  }
  return out;
}

bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char b : port.substr(1)) {
    if (b < '0' || b > '9') return false;
  }
  return true;
}

Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    const size_t i = host.rfind(']');
    if (i == std::string_view::npos) return fail("missing ']' in host");
    const std::string_view colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort))
      return fail("invalid port " + quote(colonPort) + " after host");
  } else if (const size_t i = host.rfind(':'); i != std::string_view::npos) {
    const std::string_view colonPort = host.substr(i);
    if (!validOptionalPort(colonPort))
      return fail("invalid port " + quote(colonPort) + " after host");
  }
  return unescape(host, Mode::Host);
}

bool validUserinfo(std::string_view s) {
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case ':':
      case '~':
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case '%':
      case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool containsCTL(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) return true;
  }
  return false;
}

Result<URL> parseImpl(std::string_view raw, bool viaRequest) {
  if (containsCTL(raw)) return fail("net/url: invalid control character in URL");
  if (raw.empty() && viaRequest) return fail("empty url");
  URL u;
  if (raw == "*") {
    u.path = "*";
    return u;
  }
  // Scheme.
  std::string_view rest = raw;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      u.scheme = asciiLower(raw.substr(0, i));
      rest = raw.substr(i + 1);
    }
    break;
  }
  // Query.
  if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    rest.remove_suffix(1);
  } else if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return u;
    }
    if (viaRequest) return fail("invalid URI for request");
    const std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return fail("first path segment in URL cannot contain colon");
    }
  }
  if ((!u.scheme.empty() || (!viaRequest && !rest.starts_with("///"))) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (const size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    std::string_view hostPart = authority;
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      if (!validUserinfo(userinfo)) return fail("net/url: invalid userinfo");
      u.user = std::string(userinfo);
      u.hasUser = true;
      hostPart = authority.substr(at + 1);
    }
    auto host = parseHost(hostPart);
    if (!host) return fail(host.error());
    u.host = std::move(*host);
  }
  auto path = unescape(rest, Mode::Path);
  if (!path) return fail(path.error());
  u.path = std::move(*path);
  u.rawPath = std::string(rest);
  return u;
}

}  // namespace

std::string URL::hostname() const {
  std::string_view h = host;
  if (!h.empty() && h[0] == '[') {
    const size_t end = h.find(']');
    return std::string(end == std::string_view::npos ? h.substr(1) : h.substr(1, end - 1));
  }
  if (const size_t colon = h.rfind(':');
      colon != std::string_view::npos && validOptionalPort(h.substr(colon))) {
    return std::string(h.substr(0, colon));
  }
  return std::string(h);
}

std::string URL::port() const {
  std::string_view h = host;
  size_t from = 0;
  if (!h.empty() && h[0] == '[') {
    from = h.find(']');
    if (from == std::string_view::npos) return "";
  }
  const size_t colon = h.rfind(':');
  if (colon == std::string_view::npos || colon < from) return "";
  return std::string(h.substr(colon + 1));
}

Result<URL> parse(std::string_view raw) {
  std::string_view main = raw, frag;
  bool hasFrag = false;
  if (const size_t hash = raw.find('#'); hash != std::string_view::npos) {
    main = raw.substr(0, hash);
    frag = raw.substr(hash + 1);
    hasFrag = true;
  }
  auto u = parseImpl(main, false);
  if (!u) return fail(parseError("parse", main, u.error().message()));
  if (hasFrag && !frag.empty()) {
    auto f = unescape(frag, Mode::Fragment);
    if (!f) return fail(parseError("parse", raw, f.error().message()));
    u->fragment = std::move(*f);
  }
  return u;
}

Result<URL> parseRequestURI(std::string_view raw) {
  auto u = parseImpl(raw, true);
  if (!u) return fail(parseError("parse", raw, u.error().message()));
  return u;
}

Result<std::string> pathUnescape(std::string_view s) { return unescape(s, Mode::Path); }

bool isHTTPURL(std::string_view raw) {
  auto u = parseRequestURI(raw);
  return u && (u->scheme == "http" || u->scheme == "https") && !u->host.empty();
}

namespace {

// "scheme://" at the very start: a letter, then letters, digits, "+", "-", ".".
size_t authorityStart(std::string_view s) {
  const size_t sep = s.find("://");
  if (sep == std::string_view::npos || sep == 0) return 0;
  const char first = s[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return 0;
  for (char c : s.substr(0, sep)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return 0;
  }
  return sep + 3;
}

// host, host:port or [v6]:port, the port digits only: what an authority
// without user information looks like.
bool plausibleHost(std::string_view seg) {
  if (seg.find('@') != std::string_view::npos) return false;
  std::string_view port;
  if (!seg.empty() && seg[0] == '[') {
    const size_t close = seg.find(']');
    if (close == std::string_view::npos) return false;
    port = seg.substr(close + 1);
    if (!port.empty() && port[0] != ':') return false;
  } else if (const size_t colon = seg.find(':'); colon != std::string_view::npos) {
    port = seg.substr(colon);
  }
  for (char c : port.empty() ? port : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool secretParameter(std::string_view name) {
  static constexpr std::string_view kWords[] = {"key",  "token", "secret", "pass",
                                                "auth", "sig",   "code"};
  const std::string lower = asciiLower(name);
  for (std::string_view w : kWords) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

std::string maskedQuery(std::string_view query) {
  std::string out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find_first_of("&;", start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && secretParameter(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(pair);
    }
    if (end == query.size()) break;
    out += query[end];
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string withoutCredentials(std::string_view address) {
  const size_t hostStart = authorityStart(address);
  const std::string_view rest = address.substr(hostStart);
  const size_t segEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view seg = rest.substr(0, segEnd);
  size_t userEnd = std::string_view::npos;  // index in `rest` of the "@" ending the user part
  const size_t lastAt = rest.rfind('@');
  if (lastAt != std::string_view::npos) {
    const size_t queryAt = std::min(rest.find_first_of("?#"), rest.size());
    const size_t atBeforeQuery =
        queryAt == 0 ? std::string_view::npos : rest.rfind('@', queryAt - 1);
    const bool hostOnly = plausibleHost(seg);
    if (atBeforeQuery != std::string_view::npos &&
        (!hostOnly || seg.find(':') != std::string_view::npos)) {
      // The usual "user:pass@host", and also "user:pa/ss@host" or
      // "bob:p@ss/x@host" whose password runs past the first "/"; even
      // "user:12/34@host", which reads like host "user" with port 12.
      userEnd = atBeforeQuery;
    } else if (!hostOnly) {
      // "user:p?ss@host": the password runs into what looks like the query.
      userEnd = lastAt;
    }
  }
  std::string out(address.substr(0, hostStart));
  std::string_view tail = userEnd == std::string_view::npos ? rest : rest.substr(userEnd + 1);
  const size_t q = tail.find('?');
  if (q == std::string_view::npos) {
    out.append(tail);
    return out;
  }
  const size_t hash = tail.find('#', q);
  out.append(tail.substr(0, q + 1));
  out += maskedQuery(
      tail.substr(q + 1, hash == std::string_view::npos ? std::string_view::npos : hash - q - 1));
  if (hash != std::string_view::npos) out.append(tail.substr(hash));
  return out;
}

}  // namespace qorin::url
