#include <array>
#include <cstdint>

#include "base/strings.h"
#include "base/url.h"
#include "platform/env.h"
#include "platform/http.h"

namespace qorin::platform::http {

namespace {

std::optional<std::array<uint8_t, 4>> parseIPv4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  size_t part = 0;
  size_t i = 0;
  while (part < 4) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    int v = 0;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      v = v * 10 + (s[i] - '0');
      if (v > 255 || ++digits > 3) return std::nullopt;
      ++i;
    }
    out[part++] = static_cast<uint8_t>(v);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

bool isLoopback(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1") return true;
  auto ip = parseIPv4(host);
  return ip && (*ip)[0] == 127;
}

std::optional<std::string> envAny(const EnvLookup& env, std::string_view upper,
                                  std::string_view lower) {
  for (auto name : {upper, lower}) {
    if (auto v = env(name); v && !v->empty()) return *v;
  }
  return std::nullopt;
}

// One NO_PROXY entry against a host (lower case, no brackets) and port.
bool entryMatches(std::string entry, std::string_view host, std::string_view port) {
  entry = asciiLower(trimSpace(entry));
  if (entry.empty()) return false;
  if (entry == "*") return true;
  // A CIDR block of IPv4 addresses.
  if (auto slash = entry.find('/'); slash != std::string::npos) {
    auto net = parseIPv4(entry.substr(0, slash));
    auto ip = parseIPv4(host);
    if (!net || !ip) return false;
    int bits = 0;
    for (char c : entry.substr(slash + 1)) {
      if (c < '0' || c > '9') return false;
      bits = bits * 10 + (c - '0');
      if (bits > 32) return false;
    }
    uint32_t a = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
      a = (a << 8) | (*net)[i];
      b = (b << 8) | (*ip)[i];
    }
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (a & mask) == (b & mask);
  }
  std::string entryPort;
  if (entry.front() == '[') {
    auto close = entry.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < entry.size() && entry[close + 1] == ':') entryPort = entry.substr(close + 2);
    entry = entry.substr(1, close - 1);
  } else if (auto colon = entry.rfind(':');
             colon != std::string::npos && entry.find(':') == colon) {
    entryPort = entry.substr(colon + 1);
    entry = entry.substr(0, colon);
  }
  if (!entryPort.empty() && entryPort != port) return false;
  if (entry.starts_with("*.")) entry = entry.substr(1);
  if (entry.starts_with(".")) {
    return host.ends_with(entry) || host == std::string_view(entry).substr(1);
  }
  return host == entry || host.ends_with("." + entry);
}

}  // namespace

std::optional<std::string> proxyFromEnvironment(std::string_view requestURL, const EnvLookup& env) {
  auto u = url::parse(requestURL);
  if (!u) return std::nullopt;
  std::optional<std::string> proxy;
  if (u->scheme == "https") {
    proxy = envAny(env, "HTTPS_PROXY", "https_proxy");
  } else if (u->scheme == "http") {
    proxy = envAny(env, "HTTP_PROXY", "http_proxy");
  }
  if (!proxy) return std::nullopt;
  const std::string host = asciiLower(u->hostname());
  if (isLoopback(host)) return std::nullopt;
  std::string port = u->port();
  if (port.empty()) port = u->scheme == "https" ? "443" : "80";
  if (auto noProxy = envAny(env, "NO_PROXY", "no_proxy")) {
    for (const auto& entry : split(*noProxy, ",")) {
      if (entryMatches(entry, host, port)) return std::nullopt;
    }
  }
  if (proxy->find("://") == std::string::npos) return "http://" + *proxy;
  return proxy;
}

bool proxyEnvironmentSet(const EnvLookup& env) {
  for (auto name :
       {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) {
    if (auto v = env(name); v && !v->empty()) return true;
  }
  return false;
}

EnvLookup processEnvironment() {
  return [](std::string_view name) { return getEnv(name); };
}

bool isLoopbackHost(std::string_view hostname) { return isLoopback(asciiLower(hostname)); }

}  // namespace qorin::platform::http
