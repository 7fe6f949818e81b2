// WinHTTP in synchronous mode. The whole-request limit and cancellation both
// work by closing the request handle from a watchdog (the documented way to
// abort a synchronous call); the per-phase timeouts are set to the time left
// as well, because Wine does not always wake a blocked call on close.
#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/strings.h"
#include "platform/http.h"
#include "platform/win32_util.h"

namespace qorin::platform::http {

namespace {

using win32::narrow;
using win32::wide;

std::string methodName(bool post) { return post ? "Post" : "Get"; }

std::string winhttpText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case 10060:  // Wine reports the socket's own time-out code
      return "请求超时";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "无法解析服务器地址";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "无法连接到服务器";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "连接中断";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "服务器证书校验失败";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "重定向次数过多或重定向失败";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "URL 无效";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "请求已中止";
    default:
      return win32::systemMessage(code);
  }
}

// Proxy host:port as WinHTTP's named-proxy list wants it (a scheme prefix
// makes it fail with 12007).
std::wstring proxyHostPort(const std::string& proxyURL) {
  std::string s = proxyURL;
  if (auto p = s.find("://"); p != std::string::npos) s = s.substr(p + 3);
  if (auto at = s.rfind('@'); at != std::string::npos) s = s.substr(at + 1);
  if (auto slash = s.find('/'); slash != std::string::npos) s.resize(slash);
  return wide(s);
}

class WinHttpResponse final : public Response {
 public:
  WinHttpResponse(const Context& ctx, std::string url, bool post) : ctx_(ctx), url_(std::move(url)), post_(post) {}
  ~WinHttpResponse() override { close(); }

  Status start(std::chrono::milliseconds timeout, std::string_view contentType, std::string body) {
    if (timeout.count() > 0) deadline_ = Context::Clock::now() + timeout;
    if (auto d = ctx_.deadline(); d && (!deadline_ || *d < *deadline_)) deadline_ = *d;

    std::wstring wurl = wide(url_);
    URL_COMPONENTS uc{};
    uc.dwStructSize = sizeof uc;
    uc.dwHostNameLength = static_cast<DWORD>(-1);
    uc.dwUrlPathLength = static_cast<DWORD>(-1);
    uc.dwExtraInfoLength = static_cast<DWORD>(-1);
    uc.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &uc)) return fail(callError(GetLastError()));
    if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS) {
      return fail(Error(fmt::format("{} {}: 只支持 http 与 https", methodName(post_), quote(url_))));
    }
    std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
    std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
    std::wstring extra(uc.lpszExtraInfo ? uc.lpszExtraInfo : L"", uc.dwExtraInfoLength);
    if (auto hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
    if (path.empty()) path = L"/";
    path += extra;

    // Proxy: the environment when any proxy variable is set, otherwise the
    // system's settings as browsers use them.
    auto env = processEnvironment();
    std::optional<std::wstring> namedProxy;
    bool systemProxy = false;
    if (proxyEnvironmentSet(env)) {
      if (auto p = proxyFromEnvironment(url_, env)) namedProxy = proxyHostPort(*p);
    } else {
      systemProxy = true;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
    bool haveIE = systemProxy && WinHttpGetIEProxyConfigForCurrentUser(&ie);
    std::wstring ieProxy, ieBypass;
    if (haveIE) {
      if (ie.lpszProxy) ieProxy = ie.lpszProxy;
      if (ie.lpszProxyBypass) ieBypass = ie.lpszProxyBypass;
    }
    if (namedProxy) {
      session_ = WinHttpOpen(L"qorin", WINHTTP_ACCESS_TYPE_NAMED_PROXY, namedProxy->c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
    } else if (!ieProxy.empty() && !(haveIE && (ie.fAutoDetect || ie.lpszAutoConfigUrl))) {
      session_ = WinHttpOpen(L"qorin", WINHTTP_ACCESS_TYPE_NAMED_PROXY, ieProxy.c_str(),
                             ieBypass.empty() ? WINHTTP_NO_PROXY_BYPASS : ieBypass.c_str(), 0);
    } else {
      session_ = WinHttpOpen(L"qorin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session_) return fail(callError(GetLastError()));

    DWORD redirects = kMaxRedirects;
    WinHttpSetOption(session_, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
    connect_ = WinHttpConnect(session_, host.c_str(), uc.nPort, 0);
    if (!connect_) return fail(callError(GetLastError()));
    DWORD flags = uc.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    request_ = WinHttpOpenRequest(connect_, post_ ? L"POST" : L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!request_) return fail(callError(GetLastError()));

    if (haveIE && (ie.fAutoDetect || ie.lpszAutoConfigUrl)) {
      WINHTTP_AUTOPROXY_OPTIONS ao{};
      if (ie.lpszAutoConfigUrl) {
        ao.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        ao.lpszAutoConfigUrl = ie.lpszAutoConfigUrl;
      } else {
        ao.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        ao.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      }
      ao.fAutoLogonIfChallenged = TRUE;
      WINHTTP_PROXY_INFO pi{};
      if (WinHttpGetProxyForUrl(session_, wurl.c_str(), &ao, &pi)) {
        WinHttpSetOption(request_, WINHTTP_OPTION_PROXY, &pi, sizeof pi);
        if (pi.lpszProxy) GlobalFree(pi.lpszProxy);
        if (pi.lpszProxyBypass) GlobalFree(pi.lpszProxyBypass);
      } else if (!ieProxy.empty()) {
        WINHTTP_PROXY_INFO named{};
        named.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        named.lpszProxy = ieProxy.data();
        named.lpszProxyBypass = ieBypass.empty() ? nullptr : ieBypass.data();
        WinHttpSetOption(request_, WINHTTP_OPTION_PROXY, &named, sizeof named);
      }
    }
    if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
    if (ie.lpszProxy) GlobalFree(ie.lpszProxy);
    if (ie.lpszProxyBypass) GlobalFree(ie.lpszProxyBypass);

    // The URL that finally answers is only told through the redirect
    // notification (querying WINHTTP_OPTION_URL fails under Wine).
    finalURL = url_;
    WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &self_, sizeof self_);
    WinHttpSetStatusCallback(request_, &WinHttpResponse::onStatus, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
    applyTimeouts();

    startWatchdog();
    std::wstring headers;
    if (post_) headers = L"Content-Type: " + wide(contentType) + L"\r\n";
    body_ = std::move(body);
    BOOL sent = WinHttpSendRequest(request_, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                   headers.empty() ? 0 : static_cast<DWORD>(-1L),
                                   body_.empty() ? WINHTTP_NO_REQUEST_DATA : body_.data(),
                                   static_cast<DWORD>(body_.size()), static_cast<DWORD>(body_.size()), 0);
    if (!sent) return fail(callError(GetLastError()));
    if (!WinHttpReceiveResponse(request_, nullptr)) return fail(callError(GetLastError()));

    DWORD code = 0, size = sizeof code;
    if (!WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
      return fail(callError(GetLastError()));
    }
    status = static_cast<int>(code);
    wchar_t lenText[32];
    DWORD lenSize = sizeof lenText;
    contentLength = -1;
    if (WinHttpQueryHeaders(request_, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lenText, &lenSize,
                            WINHTTP_NO_HEADER_INDEX)) {
      int64_t v = 0;
      bool good = lenSize > 0;
      for (DWORD i = 0; i < lenSize / sizeof(wchar_t); ++i) {
        if (lenText[i] < L'0' || lenText[i] > L'9') {
          good = false;
          break;
        }
        v = v * 10 + (lenText[i] - L'0');
      }
      if (good) contentLength = v;
    }
    if (!redirectURL_.empty()) finalURL = redirectURL_;
    return ok();
  }

  Result<size_t> read(char* out, size_t n) override {
    if (closed_) return fail("读取已关闭的响应");
    if (auto e = ctx_.err(); !e) return fail(wrapped(e.error()));
    applyTimeouts();
    DWORD got = 0;
    if (!WinHttpReadData(request_, out, static_cast<DWORD>(std::min<size_t>(n, 1u << 30)), &got)) {
      return fail(callError(GetLastError()));
    }
    received_ += got;
    // WinHTTP ends a body quietly when the server drops the connection early.
    if (got == 0 && contentLength >= 0 && received_ < contentLength) {
      return fail(Error(fmt::format("{} {}: 连接在响应正文结束前断开（收到 {} / {} 字节）", methodName(post_),
                                    quote(url_), received_, contentLength)));
    }
    return static_cast<size_t>(got);
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    stopWatchdog();
    {
      std::lock_guard lock(mu_);
      if (request_ && !aborted_) WinHttpCloseHandle(request_);
      request_ = nullptr;
    }
    if (connect_) WinHttpCloseHandle(connect_);
    connect_ = nullptr;
    if (session_) WinHttpCloseHandle(session_);
    session_ = nullptr;
  }

 private:
  static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || !context || !info) return;
    auto* self = reinterpret_cast<WinHttpResponse*>(context);
    const auto* text = static_cast<const wchar_t*>(info);
    size_t len = length;
    while (len > 0 && text[len - 1] == 0) --len;
    self->redirectURL_ = narrow(std::wstring_view(text, len));
  }

  void applyTimeouts() {
    if (!deadline_ || !request_) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Context::Clock::now()).count();
    int ms = static_cast<int>(std::clamp<long long>(left, 1, 0x7fffffff));
    WinHttpSetTimeouts(request_, ms, ms, ms, ms);
    DWORD v = static_cast<DWORD>(ms);
    // Wine waits for the headers without bound unless this one is set too.
    WinHttpSetOption(request_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
  }

  void abort() {
    std::lock_guard lock(mu_);
    if (request_ && !aborted_) {
      aborted_ = true;
      WinHttpCloseHandle(request_);
    }
  }

  void startWatchdog() {
    cancelReg_ = ctx_.onCancel([this] { abort(); });
    if (!deadline_) return;
    watchdog_ = std::thread([this] {
      std::unique_lock lock(wdMu_);
      if (!wdCv_.wait_until(lock, *deadline_, [this] { return wdStop_; })) {
        timedOut_ = true;
        lock.unlock();
        abort();
      }
    });
  }

  void stopWatchdog() {
    cancelReg_ = {};
    {
      std::lock_guard lock(wdMu_);
      wdStop_ = true;
    }
    wdCv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
  }

  Error wrapped(const Error& cause) const {
    return wrapf(fmt::format("{} {}: %w", methodName(post_), quote(url_)), cause);
  }

  Error callError(DWORD code) const {
    if (ctx_.cancelled() && !timedOut_) return wrapped(ctx_.err().error());
    bool timeout = timedOut_ || code == ERROR_WINHTTP_TIMEOUT || code == 10060;
    if (timeout) {
      return Error(fmt::format("{} {}: 请求超时（WinHTTP {}）", methodName(post_), quote(url_), code),
                   ErrorKind::Timeout);
    }
    return Error(fmt::format("{} {}: {}（WinHTTP {}）", methodName(post_), quote(url_), winhttpText(code), code));
  }

  Context ctx_;
  std::string url_;
  bool post_;
  WinHttpResponse* self_ = this;
  HINTERNET session_ = nullptr;
  HINTERNET connect_ = nullptr;
  HINTERNET request_ = nullptr;
  std::string body_;
  std::string redirectURL_;
  int64_t received_ = 0;
  bool closed_ = false;
  std::optional<Context::Clock::time_point> deadline_;
  std::mutex mu_;
  bool aborted_ = false;
  std::atomic<bool> timedOut_{false};
  std::thread watchdog_;
  std::mutex wdMu_;
  std::condition_variable wdCv_;
  bool wdStop_ = false;
  Context::Registration cancelReg_;
};

Result<std::unique_ptr<Response>> send(const Context& ctx, const std::string& url, bool post,
                                       std::chrono::milliseconds timeout, std::string_view contentType,
                                       std::string body) {
  if (auto e = ctx.err(); !e) return fail(wrapf(fmt::format("{} {}: %w", methodName(post), quote(url)), e.error()));
  auto r = std::make_unique<WinHttpResponse>(ctx, url, post);
  if (auto s = r->start(timeout, contentType, std::move(body)); !s) return fail(s.error());
  return std::unique_ptr<Response>(std::move(r));
}

}  // namespace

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
