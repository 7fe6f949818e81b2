// libcurl behind the pull-style Response: a multi handle is pumped from
// read(), so the caller's thread does the transfer and a cancellation only
// has to wake the poll.
#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/url.h"
#include "base/strings.h"
#include "platform/http.h"

namespace qorin::platform::http {

namespace {

// Above this much unread data the transfer pauses, so a slow reader keeps
// memory flat however fast the server sends.
constexpr size_t kMaxBuffered = 512 * 1024;
constexpr long kCurlBuffer = 128 * 1024;

void globalInit() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;
}

using detail::methodName;

class CurlResponse final : public Response {
 public:
  CurlResponse(const Context& ctx, std::string url, bool post, Redirects redirects)
      : ctx_(ctx),
        url_(std::move(url)),
        post_(post),
        follow_(redirects == Redirects::Follow),
        hopURL_(url_) {}

  ~CurlResponse() override { close(); }

  Status start(std::chrono::milliseconds timeout, TimeLimit kind, std::string_view contentType,
               std::string body, const Headers& headers) {
    globalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return fail("curl: 初始化失败");
    errbuf_[0] = 0;
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, follow_ ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kCurlBuffer);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlResponse::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlResponse::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    // curl reads only some of the proxy variables (not HTTP_PROXY in upper
    // case); choose here with the same rules on both builds.
    auto env = processEnvironment();
    auto proxy = proxyFromEnvironment(url_, env);
    proxy_ = proxy.value_or("");
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy_.c_str());
    if (auto np = env("NO_PROXY"); np && !np->empty()) {
      noProxy_ = *np;
    } else if (auto lp = env("no_proxy"); lp) {
      noProxy_ = *lp;
    }
    if (!noProxy_.empty()) curl_easy_setopt(easy_, CURLOPT_NOPROXY, noProxy_.c_str());

    // curl's own limit covers the whole transfer: it takes the context's
    // deadline, and the client's limit only when that is a whole-request one.
    // A silence limit is kept here, in pump().
    auto limit = kind == TimeLimit::WholeRequest ? timeout : std::chrono::milliseconds(0);
    if (auto d = ctx_.deadline()) {
      // Rounded up: curl giving up a moment before the deadline would read as
      // the server's fault rather than the caller's time running out.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*d - Context::Clock::now());
      if (left < std::chrono::milliseconds(1)) left = std::chrono::milliseconds(1);
      if (limit.count() <= 0 || left < limit) limit = left;
    }
    if (limit.count() > 0)
      curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    if (kind == TimeLimit::Silence && timeout.count() > 0) silence_ = timeout;

    for (const auto& [name, value] : headers) {
      headerList_ = curl_slist_append(headerList_, fmt::format("{}: {}", name, value).c_str());
    }
    if (post_) {
      body_ = std::move(body);
      headerList_ =
          curl_slist_append(headerList_, fmt::format("Content-Type: {}", contentType).c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    }
    if (headerList_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return fail("curl: 无法开始请求");
    added_ = true;
    CURLM* m = multi_;
    cancelReg_ = ctx_.onCancel([m] { curl_multi_wakeup(m); });

    const auto headersBy = Clock::now() + silence_;
    while (!headersDone_ && !done_) {
      if (auto s = pump(true, silence_.count() > 0 ? std::optional(headersBy) : std::nullopt); !s)
        return s;
    }
    if (done_ && result_ != CURLE_OK && !headersDone_) return fail(transferError());
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status = static_cast<int>(code);
    curl_off_t len = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    contentLength = len;
    char* eff = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &eff);
    finalURL = eff ? eff : url_;
    if (!follow_ && detail::isRedirect(status) && curHasLocation_)
      location = detail::resolveLocation(url_, curLocation_);
    return ok();
  }

  Result<size_t> read(char* out, size_t n) override {
    if (!easy_) return fail("读取已关闭的响应");
    if (pos_ < buf_.size()) {
      size_t k = std::min(n, buf_.size() - pos_);
      std::memcpy(out, buf_.data() + pos_, k);
      pos_ += k;
      return k;
    }
    buf_.clear();
    pos_ = 0;
    // curl hands the next data straight into the caller's buffer; only what
    // does not fit is kept in buf_.
    direct_ = out;
    directCap_ = n;
    directLen_ = 0;
    struct Reset {
      CurlResponse* r;
      ~Reset() { r->direct_ = nullptr; }
    } reset{this};
    // Silence is measured while the caller waits: time it spends with the
    // data it already has is not the server's.
    const auto dataBy = Clock::now() + silence_;
    for (;;) {
      if (paused_) {
        paused_ = false;
        // Unpausing may hand the held-back data to onBody right here.
        curl_easy_pause(easy_, CURLPAUSE_CONT);
      }
      if (directLen_ > 0) return directLen_;
      if (done_) {
        if (result_ == CURLE_OK) return size_t{0};
        return fail(transferError());
      }
      if (auto s = pump(false, silence_.count() > 0 ? std::optional(dataBy) : std::nullopt); !s) {
        return fail(s.error());
      }
    }
  }

  void close() override {
    cancelReg_ = {};
    if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
    added_ = false;
    if (easy_) curl_easy_cleanup(easy_);
    easy_ = nullptr;
    if (multi_) curl_multi_cleanup(multi_);
    multi_ = nullptr;
    if (headerList_) curl_slist_free_all(headerList_);
    headerList_ = nullptr;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // untilHeaders: return as soon as the final headers are in, so the caller's
  // clock for the body starts then, not when the first body bytes arrive.
  // by: the silence limit; passing it without progress fails the request.
  Status pump(bool untilHeaders, std::optional<Clock::time_point> by) {
    if (ctx_.cancelled())
      return fail(
          wrapf(fmt::format("{} {}: %w", methodName(post_), quote(url_)), ctx_.err().error()));
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return fail("curl: 传输失败");
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
    if (done_ || pos_ < buf_.size() || directLen_ > 0 ||
        (headersDone_ && (paused_ || untilHeaders)))
      return ok();
    int waitMs = 1000;
    if (by) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*by - Clock::now()).count();
      if (left <= 0) {
        return fail(untilHeaders ? detail::headersTimeoutError(post_, url_, silence_)
                                 : detail::silenceTimeoutError(post_, url_, silence_));
      }
      if (left < waitMs) waitMs = static_cast<int>(left);
    }
    if (!headersDone_ || buf_.empty()) curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    if (ctx_.cancelled())
      return fail(
          wrapf(fmt::format("{} {}: %w", methodName(post_), quote(url_)), ctx_.err().error()));
    return ok();
  }

  Error transferError() const {
    if (insecureRedirect_) return detail::insecureRedirectError(post_, url_);
    std::string what = errbuf_[0] ? std::string(errbuf_) : curl_easy_strerror(result_);
    ErrorKind kind = ErrorKind::Other;
    const Error* cause = nullptr;
    switch (result_) {
      case CURLE_OPERATION_TIMEDOUT:
        kind = ErrorKind::Timeout;
        what = "请求超时（" + what + "）";
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_GOT_NOTHING:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
        cause = &errUnreachable();
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
        cause = &errCertificate();
        break;
      default:
        break;
    }
    std::string msg = fmt::format("{} {}: {}", methodName(post_), quote(url_), what);
    if (cause) return Error::wrap(std::move(msg), *cause);
    return Error(std::move(msg), kind);
  }

  static size_t onBody(char* data, size_t size, size_t nmemb, void* self) {
    auto* r = static_cast<CurlResponse*>(self);
    size_t n = size * nmemb;
    r->headersDone_ = true;
    if (r->direct_ && r->directLen_ < r->directCap_) {
      size_t k = std::min(n, r->directCap_ - r->directLen_);
      std::memcpy(r->direct_ + r->directLen_, data, k);
      r->directLen_ += k;
      r->buf_.append(data + k, n - k);
      return n;
    }
    if (r->buf_.size() - r->pos_ >= kMaxBuffered) {
      r->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    r->buf_.append(data, n);
    return n;
  }

  // Tells the final response's header block apart from those of redirects
  // and interim (1xx) answers, which curl also passes here.
  static size_t onHeader(char* data, size_t size, size_t nmemb, void* self) {
    auto* r = static_cast<CurlResponse*>(self);
    std::string_view line(data, size * nmemb);
    if (line.starts_with("HTTP/")) {
      auto sp = line.find(' ');
      r->curStatus_ =
          sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
      r->curHasLocation_ = false;
    } else if (line.size() > 9 && equalFoldASCII(line.substr(0, 9), "location:")) {
      r->curHasLocation_ = true;
      r->curLocation_ = std::string(trimSpace(line.substr(9)));
    } else if (line == "\r\n" || line == "\n") {
      bool interim = r->curStatus_ >= 100 && r->curStatus_ < 200;
      // Not followed, a redirect is the final answer.
      bool redirect = r->follow_ && r->curHasLocation_ && detail::isRedirect(r->curStatus_);
      if (redirect) {
        // curl would follow https -> http; a secure request never drops to
        // clear text. A short count aborts the transfer.
        if (detail::leavesHTTPS(r->hopURL_, r->curLocation_)) {
          r->insecureRedirect_ = true;
          return 0;
        }
        r->hopURL_ = detail::resolveLocation(r->hopURL_, r->curLocation_);
      }
      if (!interim && !redirect) r->headersDone_ = true;
    }
    return line.size();
  }

  Context ctx_;
  std::string url_;
  bool post_;
  bool follow_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  bool added_ = false;
  curl_slist* headerList_ = nullptr;
  std::string body_;
  std::string proxy_;
  std::string noProxy_;
  char errbuf_[CURL_ERROR_SIZE];
  std::string buf_;
  size_t pos_ = 0;
  char* direct_ = nullptr;
  size_t directCap_ = 0;
  size_t directLen_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  bool headersDone_ = false;
  int curStatus_ = 0;
  bool curHasLocation_ = false;
  std::string curLocation_;
  std::string hopURL_;  // the URL whose answer is coming in
  bool insecureRedirect_ = false;
  std::chrono::milliseconds silence_{0};
  Context::Registration cancelReg_;
};

}  // namespace

Result<std::unique_ptr<Response>> detail::startRequest(const Context& ctx, const std::string& url,
                                                       bool post, std::chrono::milliseconds timeout,
                                                       TimeLimit kind, std::string_view contentType,
                                                       std::string body, const Headers& headers,
                                                       Redirects redirects) {
  auto r = std::make_unique<CurlResponse>(ctx, url, post, redirects);
  if (auto s = r->start(timeout, kind, contentType, std::move(body), headers); !s)
    return fail(s.error());
  return std::unique_ptr<Response>(std::move(r));
}

std::string proxyInUse(const std::string& url) {
  return qorin::url::withoutCredentials(
      proxyFromEnvironment(url, processEnvironment()).value_or(""));
}

// No system-wide proxy setting to read: the environment is the setting.
std::string systemProxySettings() { return ""; }

}  // namespace qorin::platform::http
