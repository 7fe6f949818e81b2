#include "platform/http.h"

#include <limits>

#include <fmt/format.h>

#include "base/strings.h"

namespace qorin::platform::http {

namespace {

Result<std::unique_ptr<Response>> send(const Context& ctx, const std::string& url, bool post,
                                       std::chrono::milliseconds timeout, TimeLimit kind,
                                       std::string_view contentType, std::string body,
                                       const Headers& headers = {},
                                       Redirects redirects = Redirects::Follow) {
  if (auto e = ctx.err(); !e) {
    return fail(wrapf(fmt::format("{} {}: %w", detail::methodName(post), quote(url)), e.error()));
  }
  return detail::startRequest(ctx, url, post, timeout, kind, contentType, std::move(body), headers,
                              redirects);
}

// "900" or "0.7": the limit as the user reads it.
std::string seconds(std::chrono::milliseconds limit) {
  return fmt::format("{:g}", std::chrono::duration<double>(limit).count());
}

}  // namespace

Error detail::headersTimeoutError(bool post, const std::string& url,
                                  std::chrono::milliseconds limit) {
  return Error(fmt::format("{} {}: 请求超时（{} 秒内没有收到服务器的响应）", methodName(post),
                           quote(url), seconds(limit)),
               ErrorKind::Timeout);
}

Error detail::silenceTimeoutError(bool post, const std::string& url,
                                  std::chrono::milliseconds limit) {
  return Error(fmt::format("{} {}: 请求超时（连续 {} 秒没有收到任何数据）", methodName(post),
                           quote(url), seconds(limit)),
               ErrorKind::Timeout);
}

std::string detail::resolveLocation(const std::string& base, const std::string& loc) {
  if (loc.find("://") != std::string::npos) return loc;
  auto schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return loc;
  if (loc.starts_with("//")) return base.substr(0, schemeEnd + 1) + loc;
  auto pathStart = base.find('/', schemeEnd + 3);
  std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  if (loc.starts_with("/")) return origin + loc;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
  return origin + path.substr(0, path.rfind('/') + 1) + loc;
}

bool detail::leavesHTTPS(const std::string& from, const std::string& location) {
  auto scheme = [](std::string_view u) {
    auto end = u.find("://");
    return end == std::string_view::npos ? std::string() : asciiLower(u.substr(0, end));
  };
  return scheme(from) == "https" &&
         scheme(resolveLocation(from, std::string(trimSpace(location)))) == "http";
}

Error detail::insecureRedirectError(bool post, const std::string& url) {
  return Error(fmt::format(
      "{} {}: 服务器要把加密的 https 连接转到不加密的 http 地址，已拒绝；请向提供该地址的一方索取 https 地址",
      methodName(post), quote(url)));
}

int64_t detail::parseContentLength(std::string_view value) {
  value = trimSpace(value);
  if (value.empty()) return -1;
  int64_t v = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    const int d = c - '0';
    if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return -1;
    v = v * 10 + d;
  }
  return v;
}

bool detail::isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string detail::methodName(bool post) { return post ? "Post" : "Get"; }

Client::Client(std::chrono::milliseconds timeout, TimeLimit kind)
    : timeout_(timeout), kind_(kind) {}
Client::~Client() = default;

Result<std::unique_ptr<Response>> Client::get(const Context& ctx, const std::string& url) const {
  return send(ctx, url, false, timeout_, kind_, "", "");
}

Result<std::unique_ptr<Response>> Client::post(const Context& ctx, const std::string& url,
                                               std::string_view contentType,
                                               std::string body) const {
  return send(ctx, url, true, timeout_, kind_, contentType, std::move(body));
}

Result<std::unique_ptr<Response>> Client::get(const Context& ctx, const std::string& url,
                                              const Headers& headers, Redirects redirects) const {
  return send(ctx, url, false, timeout_, kind_, "", "", headers, redirects);
}

Result<std::unique_ptr<Response>> Client::post(const Context& ctx, const std::string& url,
                                               std::string_view contentType, std::string body,
                                               const Headers& headers, Redirects redirects) const {
  return send(ctx, url, true, timeout_, kind_, contentType, std::move(body), headers, redirects);
}

const Error& errUnreachable() {
  static const Error e("服务器没有应答");
  return e;
}

const Error& errCertificate() {
  static const Error e("服务器证书未通过校验");
  return e;
}

}  // namespace qorin::platform::http
