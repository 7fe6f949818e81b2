// HTTPS client: streamed GET and JSON POST with a time limit (over the whole
// request, or over the headers and then every silence of the body), at most
// 10 redirects (or none, per request), cancellation from another thread, the
// proxy from the environment and server certificates always verified.
// Windows: WinHTTP. Linux: libcurl.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"

namespace qorin::platform::http {

inline constexpr int kMaxRedirects = 10;

// Causes the request errors carry, recognised with Error::is: no answer came
// (name not resolved, connection refused, reset or dropped), or the server's
// certificate was not accepted.
const Error& errUnreachable();
const Error& errCertificate();

// Request headers beyond the ones the client sets itself (name, value).
using Headers = std::vector<std::pair<std::string, std::string>>;

// Whether a request goes on to the place a 3xx answer names. A request that
// carries credentials meant for one host takes Return: libcurl would forward
// all but Authorization to another host, WinHTTP every header.
enum class Redirects {
  Follow,
  Return,  // the 3xx answer itself comes back, with its Location
};

// A response whose body is read as it arrives. Destroying it (or close())
// ends the transfer.
class Response {
 public:
  virtual ~Response() = default;
  int status = 0;
  int64_t contentLength = -1;  // -1 when the server does not announce it
  std::string finalURL;        // the URL that answered, after redirects
  // A redirect that was not followed (Redirects::Return): where it points,
  // resolved against the request's URL; empty for any other answer.
  std::string location;
  // Reads at most n bytes; 0 means the end of the body. Errors: the time limit
  // (ErrorKind::Timeout), the context's error, a dropped connection.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  virtual void close() = 0;
};

// How a client's time limit applies.
enum class TimeLimit {
  // Connecting, redirects, the headers and the whole body together: for small
  // answers that should come at once.
  WholeRequest,
  // Connecting, redirects and the headers together; then the body fails only
  // when no byte has come for that long. A large file on a slow but steady
  // line always finishes.
  Silence,
};

class Client {
 public:
  // timeout <= 0: no limit of the client's own (the context may still set one).
  explicit Client(std::chrono::milliseconds timeout, TimeLimit kind = TimeLimit::WholeRequest);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::chrono::milliseconds timeout() const { return timeout_; }

  // Returns once the final response's headers are in; the body streams.
  Result<std::unique_ptr<Response>> get(const Context& ctx, const std::string& url) const;
  Result<std::unique_ptr<Response>> post(const Context& ctx, const std::string& url,
                                         std::string_view contentType, std::string body) const;
  // The same with headers of the caller's own (an API's credentials, for
  // example). Any status comes back as a response, 4xx and 5xx too.
  Result<std::unique_ptr<Response>> get(const Context& ctx, const std::string& url,
                                        const Headers& headers,
                                        Redirects redirects = Redirects::Follow) const;
  Result<std::unique_ptr<Response>> post(const Context& ctx, const std::string& url,
                                         std::string_view contentType, std::string body,
                                         const Headers& headers,
                                         Redirects redirects = Redirects::Follow) const;

 private:
  std::chrono::milliseconds timeout_;
  TimeLimit kind_;
};

namespace detail {
// "Get" or "Post", as the request's errors name the method.
std::string methodName(bool post);
// The request itself, one implementation per OS (WinHTTP, libcurl), for a
// context not yet cancelled.
Result<std::unique_ptr<Response>> startRequest(const Context& ctx, const std::string& url,
                                               bool post, std::chrono::milliseconds timeout,
                                               TimeLimit kind, std::string_view contentType,
                                               std::string body, const Headers& headers,
                                               Redirects redirects);
// True for the statuses whose Location both clients follow.
bool isRedirect(int status);
// The time-out errors of a Silence client, the same on both builds.
Error headersTimeoutError(bool post, const std::string& url, std::chrono::milliseconds limit);
Error silenceTimeoutError(bool post, const std::string& url, std::chrono::milliseconds limit);
// A Location value resolved against the URL that sent it.
std::string resolveLocation(const std::string& base, const std::string& location);
// True when following `location` from `from` would leave https for clear-text
// http: both clients refuse such a redirect with insecureRedirectError.
bool leavesHTTPS(const std::string& from, const std::string& location);
Error insecureRedirectError(bool post, const std::string& url);
// A Content-Length value: its number, or -1 when it is not a plain decimal
// number that fits (never a wrong length).
int64_t parseContentLength(std::string_view value);
}  // namespace detail

// ---- Proxy choice (pure, tested on every build) ----

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The proxy for a request URL by the usual environment rules: HTTPS_PROXY for
// https, HTTP_PROXY for http (upper case first, then lower case), NO_PROXY
// entries ("*", host names matching the host or its sub-domains, IP
// addresses, optional ":port") exclude hosts, and localhost and loopback
// addresses never use a proxy. Returns the proxy URL ("http://" added when it
// has no scheme) or nullopt for a direct connection.
std::optional<std::string> proxyFromEnvironment(std::string_view requestURL, const EnvLookup& env);
// True when any of the six proxy variables is set to a non-empty value.
bool proxyEnvironmentSet(const EnvLookup& env);
// The system's proxy settings as browsers use them, in words for a report:
// "" when none is set (and always on POSIX). Addresses come without user
// information (url::withoutCredentials).
std::string systemProxySettings();
// The process environment as an EnvLookup.
EnvLookup processEnvironment();
// localhost, ::1 or an address in 127.0.0.0/8 (a host name without port or
// brackets): traffic to it never leaves the machine.
bool isLoopbackHost(std::string_view hostname);

// The proxy a request to `url` would go through, as the user set it
// ("127.0.0.1:7890", or the system's automatic configuration script), without
// any user name or password; empty for a direct connection.
std::string proxyInUse(const std::string& url);

}  // namespace qorin::platform::http
