#include "platform/http.h"

#include <fmt/format.h>

#include "base/strings.h"

namespace qorin::platform::http {

namespace {

Result<std::unique_ptr<Response>> send(const Context& ctx, const std::string& url, bool post,
                                       std::chrono::milliseconds timeout, std::string_view contentType,
                                       std::string body) {
  if (auto e = ctx.err(); !e) {
    return fail(wrapf(fmt::format("{} {}: %w", detail::methodName(post), quote(url)), e.error()));
  }
  return detail::startRequest(ctx, url, post, timeout, contentType, std::move(body));
}

}  // namespace

std::string detail::methodName(bool post) { return post ? "Post" : "Get"; }

Client::Client(std::chrono::milliseconds timeout) : timeout_(timeout) {}
Client::~Client() = default;

Result<std::unique_ptr<Response>> Client::get(const Context& ctx, const std::string& url) const {
  return send(ctx, url, false, timeout_, "", "");
}

Result<std::unique_ptr<Response>> Client::post(const Context& ctx, const std::string& url,
                                               std::string_view contentType, std::string body) const {
  return send(ctx, url, true, timeout_, contentType, std::move(body));
}

}  // namespace qorin::platform::http
