#include "platform/http.h"

namespace qorin::platform::http {

Client::Client(std::chrono::milliseconds timeout) : timeout_(timeout) {}
Client::~Client() = default;

Result<std::unique_ptr<Response>> Client::get(const Context& ctx, const std::string& url) const {
  return detail::startRequest(ctx, url, false, timeout_, "", "");
}

Result<std::unique_ptr<Response>> Client::post(const Context& ctx, const std::string& url,
                                               std::string_view contentType, std::string body) const {
  return detail::startRequest(ctx, url, true, timeout_, contentType, std::move(body));
}

}  // namespace qorin::platform::http
