#include "base/url.h"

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

}  // namespace qorin::url
