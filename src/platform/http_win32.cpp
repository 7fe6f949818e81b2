// WinHTTP in synchronous mode on a thread of the transfer's own. The caller
// waits for headers and body data with the whole-request limit and the
// context, so giving up is immediate everywhere; closing the request handle
// then ends the blocked call on Windows (Wine does not wake it, so the
// per-phase timeouts are also set to the time left).
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <vector>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/url.h"
#include "base/strings.h"
#include "platform/http.h"
#include "platform/win32_util.h"

namespace qorin::platform::http {

namespace {

using win32::narrow;
using win32::wide;

// WinHTTP is bound at its first use: most runs of the console program make no
// request, and loading it with the networking libraries it pulls in is much
// of a start-up's time otherwise.
struct WinHttpApi {
  bool ok = false;
  decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
  decltype(&::WinHttpConnect) Connect = nullptr;
  decltype(&::WinHttpCrackUrl) CrackUrl = nullptr;
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) GetIEProxyConfigForCurrentUser = nullptr;
  decltype(&::WinHttpGetProxyForUrl) GetProxyForUrl = nullptr;
  decltype(&::WinHttpOpen) Open = nullptr;
  decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
  decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
  decltype(&::WinHttpQueryOption) QueryOption = nullptr;
  decltype(&::WinHttpQueryDataAvailable) QueryDataAvailable = nullptr;
  decltype(&::WinHttpReadData) ReadData = nullptr;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
  decltype(&::WinHttpSendRequest) SendRequest = nullptr;
  decltype(&::WinHttpSetOption) SetOption = nullptr;
  decltype(&::WinHttpSetStatusCallback) SetStatusCallback = nullptr;
  decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;
};

const WinHttpApi& winhttp() {
  static const WinHttpApi api = [] {
    WinHttpApi api;
    HMODULE dll = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return api;
    api.CloseHandle = win32::systemFunction<decltype(api.CloseHandle)>(dll, "WinHttpCloseHandle");
    api.Connect = win32::systemFunction<decltype(api.Connect)>(dll, "WinHttpConnect");
    api.CrackUrl = win32::systemFunction<decltype(api.CrackUrl)>(dll, "WinHttpCrackUrl");
    api.GetIEProxyConfigForCurrentUser =
        win32::systemFunction<decltype(api.GetIEProxyConfigForCurrentUser)>(
            dll, "WinHttpGetIEProxyConfigForCurrentUser");
    api.GetProxyForUrl =
        win32::systemFunction<decltype(api.GetProxyForUrl)>(dll, "WinHttpGetProxyForUrl");
    api.Open = win32::systemFunction<decltype(api.Open)>(dll, "WinHttpOpen");
    api.OpenRequest = win32::systemFunction<decltype(api.OpenRequest)>(dll, "WinHttpOpenRequest");
    api.QueryHeaders =
        win32::systemFunction<decltype(api.QueryHeaders)>(dll, "WinHttpQueryHeaders");
    api.QueryOption = win32::systemFunction<decltype(api.QueryOption)>(dll, "WinHttpQueryOption");
    api.QueryDataAvailable =
        win32::systemFunction<decltype(api.QueryDataAvailable)>(dll, "WinHttpQueryDataAvailable");
    api.ReadData = win32::systemFunction<decltype(api.ReadData)>(dll, "WinHttpReadData");
    api.ReceiveResponse =
        win32::systemFunction<decltype(api.ReceiveResponse)>(dll, "WinHttpReceiveResponse");
    api.SendRequest = win32::systemFunction<decltype(api.SendRequest)>(dll, "WinHttpSendRequest");
    api.SetOption = win32::systemFunction<decltype(api.SetOption)>(dll, "WinHttpSetOption");
    api.SetStatusCallback =
        win32::systemFunction<decltype(api.SetStatusCallback)>(dll, "WinHttpSetStatusCallback");
    api.SetTimeouts = win32::systemFunction<decltype(api.SetTimeouts)>(dll, "WinHttpSetTimeouts");
    api.ok = api.CloseHandle && api.Connect && api.CrackUrl && api.GetIEProxyConfigForCurrentUser &&
             api.GetProxyForUrl && api.Open && api.OpenRequest && api.QueryHeaders &&
             api.QueryOption && api.QueryDataAvailable && api.ReadData && api.ReceiveResponse &&
             api.SendRequest && api.SetOption && api.SetStatusCallback && api.SetTimeouts;
    return api;
  }();
  return api;
}

using detail::methodName;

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

// The recognisable cause of a failure code, or nullptr.
const Error* failureCause(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return &errUnreachable();
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return &errCertificate();
    default:
      return nullptr;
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

// Everything one transfer shares between the caller and the thread that
// makes the blocking WinHTTP calls. The caller can give up at any moment
// (cancellation, time limit) and return at once; the thread then closes the
// request, which ends the call on Windows, and exits when its call returns.
struct Transfer {
  // Set before the thread starts.
  std::string url;
  bool post = false;
  std::wstring contentType;
  std::wstring headers;  // the caller's own, "Name: value\r\n" each
  std::string body;
  bool followRedirects = true;
  // The whole request's end, or with a silence limit the end of the wait
  // for the headers; both no later than the context's deadline.
  std::optional<Context::Clock::time_point> deadline;
  std::optional<Context::Clock::time_point> ctxDeadline;
  std::chrono::milliseconds silence{0};  // > 0: the body's limit on silence

  std::mutex mu;
  std::condition_variable cv;
  bool headersReady = false;
  int status = 0;
  int64_t contentLength = -1;
  std::string finalURL;
  std::string location;  // of a redirect not followed
  std::string redirectURL;
  std::string data;
  size_t pos = 0;
  bool eof = false;
  DWORD errorCode = 0;
  std::optional<Error> error;
  bool abandoned = false;
  bool insecureRedirect = false;
  HINTERNET request = nullptr;
  bool requestClosed = false;

  // How long a wait for body data that starts now may last.
  std::optional<Context::Clock::time_point> bodyDeadline() const {
    if (silence.count() <= 0) return deadline;
    auto by = Context::Clock::now() + silence;
    if (ctxDeadline && *ctxDeadline < by) by = *ctxDeadline;
    return by;
  }

  // Above this much unread data the thread waits for the reader.
  static constexpr size_t kMaxBuffered = 1 << 20;

  void closeRequest() {  // with mu held
    if (request && !requestClosed) {
      requestClosed = true;
      winhttp().CloseHandle(request);
    }
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || !context || !info) return;
  auto* t = reinterpret_cast<Transfer*>(context);
  const auto* text = static_cast<const wchar_t*>(info);
  size_t len = length;
  while (len > 0 && text[len - 1] == 0) --len;
  std::string loc = narrow(std::wstring_view(text, len));
  std::lock_guard lock(t->mu);
  t->redirectURL = detail::resolveLocation(t->redirectURL.empty() ? t->url : t->redirectURL, loc);
}

void applyTimeouts(HINTERNET request, const std::optional<Context::Clock::time_point>& deadline) {
  if (!deadline) return;
  // Rounded up, so WinHTTP never gives up before the deadline itself.
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now()).count();
  int ms = static_cast<int>(std::clamp<long long>(left, 1, 0x7fffffff));
  winhttp().SetTimeouts(request, ms, ms, ms, ms);
  DWORD v = static_cast<DWORD>(ms);
  // Wine waits for the headers without bound unless this one is set too.
  winhttp().SetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
}

// An owned session or connection handle. The request handle is not one of
// these: the caller's thread may close it at any moment to end a blocked
// call, so the transfer closes it under its lock (Transfer::closeRequest).
void closeInternetHandle(HINTERNET handle) { winhttp().CloseHandle(handle); }
using InternetHandle = Owned<HINTERNET, &closeInternetHandle>;

// Text WinHTTP allocated for us with GlobalAlloc: copied, then freed.
std::wstring takeGlobalText(LPWSTR text) {
  if (!text) return {};
  std::wstring copy(text);
  GlobalFree(text);
  return copy;
}

// The answer's Location header as sent, if it has one.
std::optional<std::string> queryLocation(HINTERNET request) {
  DWORD size = 0;
  winhttp().QueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                         WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring location(size / sizeof(wchar_t) + 1, L'\0');
  if (!winhttp().QueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                              location.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  location.resize(size / sizeof(wchar_t));
  return std::string(trimSpace(narrow(location)));
}

// WinHTTP refuses an https -> http redirect (and too many of them) with one
// code; the refused answer's Location tells the former apart, so its error
// reads as the Linux build's.
bool refusedInsecureRedirect(Transfer& t, HINTERNET request) {
  std::string hop;
  {
    std::lock_guard lock(t.mu);
    hop = t.redirectURL.empty() ? t.url : t.redirectURL;
  }
  const auto location = queryLocation(request);
  return location && detail::leavesHTTPS(hop, *location);
}

// Body data is read in pieces of at most this size; a final URL longer than
// this many characters is taken from the redirect notifications instead.
constexpr size_t kBodyChunk = 64 * 1024;
constexpr size_t kMaxURLChars = 4096;

// Records why the transfer failed and wakes the caller.
void failTransfer(Transfer& t, DWORD code) {
  std::lock_guard lock(t.mu);
  t.errorCode = code;
  t.closeRequest();
  t.cv.notify_all();
}

// Where the request goes, taken apart as WinHTTP wants it.
struct Target {
  std::wstring host;
  std::wstring path;  // with the query, without a fragment
  INTERNET_PORT port = 0;
  bool secure = false;
};

// 0, or the WinHTTP error code of an address it cannot use.
DWORD crackTarget(const std::wstring& wurl, Target& out) {
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof uc;
  uc.dwHostNameLength = static_cast<DWORD>(-1);
  uc.dwUrlPathLength = static_cast<DWORD>(-1);
  uc.dwExtraInfoLength = static_cast<DWORD>(-1);
  uc.dwSchemeLength = static_cast<DWORD>(-1);
  if (!winhttp().CrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &uc))
    return GetLastError();
  if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS) {
    return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  out.host.assign(uc.lpszHostName, uc.dwHostNameLength);
  out.path.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
  std::wstring extra(uc.lpszExtraInfo ? uc.lpszExtraInfo : L"", uc.dwExtraInfoLength);
  if (auto hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
  if (out.path.empty()) out.path = L"/";
  out.path += extra;
  out.port = uc.nPort;
  out.secure = uc.nScheme == INTERNET_SCHEME_HTTPS;
  return 0;
}

// The environment's proxy when any proxy variable is set, otherwise the
// system's settings as browsers use them.
struct ProxyChoice {
  std::optional<std::wstring> named;  // from the environment
  std::wstring ieProxy, ieBypass, ieScript;
  bool ieAuto = false;  // automatic detection or a PAC script
};

ProxyChoice chooseProxy(const std::string& url) {
  ProxyChoice p;
  auto env = processEnvironment();
  if (proxyEnvironmentSet(env)) {
    if (auto named = proxyFromEnvironment(url, env)) p.named = proxyHostPort(*named);
    return p;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!winhttp().GetIEProxyConfigForCurrentUser(&ie)) return p;
  p.ieScript = takeGlobalText(ie.lpszAutoConfigUrl);
  p.ieProxy = takeGlobalText(ie.lpszProxy);
  p.ieBypass = takeGlobalText(ie.lpszProxyBypass);
  p.ieAuto = ie.fAutoDetect || !p.ieScript.empty();
  return p;
}

}  // namespace

namespace {

// WinHTTP's proxy lists ("host:port", "http=u:p@h:1;https=h:2", blanks or
// semicolons between entries) without any user information.
std::string proxyListWithoutCredentials(std::string_view list) {
  std::string out;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find_first_of("; ", start), list.size());
    std::string_view entry = list.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string_view::npos &&
        entry.substr(0, eq).find_first_of(":@/") == std::string_view::npos) {
      out.append(entry.substr(0, eq + 1));
      entry.remove_prefix(eq + 1);
    }
    out += qorin::url::withoutCredentials(entry);
    if (end < list.size()) out += list[end];
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string systemProxySettings() {
  if (!winhttp().ok) return "";
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!winhttp().GetIEProxyConfigForCurrentUser(&ie)) return "";
  const std::string script = narrow(takeGlobalText(ie.lpszAutoConfigUrl));
  const std::string proxy = narrow(takeGlobalText(ie.lpszProxy));
  const std::string bypass = narrow(takeGlobalText(ie.lpszProxyBypass));
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : "；") + part; };
  if (ie.fAutoDetect) add("自动检测代理");
  if (!script.empty()) add("自动配置脚本 " + qorin::url::withoutCredentials(script));
  if (!proxy.empty())
    add("代理服务器 " + proxyListWithoutCredentials(proxy) +
        (bypass.empty() ? "" : "（例外：" + bypass + "）"));
  return out;
}

namespace {

InternetHandle openSession(const ProxyChoice& p) {
  if (p.named) {
    return InternetHandle(winhttp().Open(L"qorin", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                         p.named->c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!p.ieProxy.empty() && !p.ieAuto) {
    return InternetHandle(
        winhttp().Open(L"qorin", WINHTTP_ACCESS_TYPE_NAMED_PROXY, p.ieProxy.c_str(),
                       p.ieBypass.empty() ? WINHTTP_NO_PROXY_BYPASS : p.ieBypass.c_str(), 0));
  }
  return InternetHandle(winhttp().Open(L"qorin", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
}

// Automatic detection or a PAC script decides per address; when neither
// answers, the fixed proxy of the same settings still applies.
void applyAutomaticProxy(HINTERNET session, HINTERNET request, const std::wstring& wurl,
                         const ProxyChoice& p) {
  if (!p.ieAuto) return;
  WINHTTP_AUTOPROXY_OPTIONS ao{};
  if (!p.ieScript.empty()) {
    ao.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    ao.lpszAutoConfigUrl = p.ieScript.c_str();
  } else {
    ao.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    ao.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  ao.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO pi{};
  if (winhttp().GetProxyForUrl(session, wurl.c_str(), &ao, &pi)) {
    winhttp().SetOption(request, WINHTTP_OPTION_PROXY, &pi, sizeof pi);
    takeGlobalText(pi.lpszProxy);
    takeGlobalText(pi.lpszProxyBypass);
  } else if (!p.ieProxy.empty()) {
    std::wstring proxy = p.ieProxy, bypass = p.ieBypass;
    WINHTTP_PROXY_INFO named{};
    named.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    named.lpszProxy = proxy.data();
    named.lpszProxyBypass = bypass.empty() ? nullptr : bypass.data();
    winhttp().SetOption(request, WINHTTP_OPTION_PROXY, &named, sizeof named);
  }
}

// Sends the request and waits for the answer's head, which it hands to the
// caller. 0, or the WinHTTP error code; `length` is -1 when not announced.
DWORD sendAndReadHead(Transfer& t, HINTERNET request, int64_t& length) {
  Transfer* raw = &t;
  winhttp().SetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &raw, sizeof raw);
  winhttp().SetStatusCallback(request, &onStatus, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
  applyTimeouts(request, t.deadline);
  if (!t.followRedirects) {
    // WinHTTP would send every header given here to wherever a 3xx points;
    // a request that cannot be kept on its host is not sent at all.
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    if (!winhttp().SetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature))
      return GetLastError();
  }
  std::wstring headers = t.headers;
  if (t.post) headers += L"Content-Type: " + t.contentType + L"\r\n";
  BOOL sent = winhttp().SendRequest(
      request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
      headers.empty() ? 0 : static_cast<DWORD>(-1L),
      t.body.empty() ? WINHTTP_NO_REQUEST_DATA : t.body.data(), static_cast<DWORD>(t.body.size()),
      static_cast<DWORD>(t.body.size()), 0);
  if (!sent) return GetLastError();
  if (!winhttp().ReceiveResponse(request, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_REDIRECT_FAILED && refusedInsecureRedirect(t, request)) {
      std::lock_guard lock(t.mu);
      t.insecureRedirect = true;
    }
    return code;
  }

  DWORD code = 0, size = sizeof code;
  if (!winhttp().QueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                              WINHTTP_NO_HEADER_INDEX)) {
    return GetLastError();
  }
  // A value too long for the buffer fails the query and stays unknown too.
  length = -1;
  wchar_t lenText[32];
  DWORD lenSize = sizeof lenText;
  if (winhttp().QueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             lenText, &lenSize, WINHTTP_NO_HEADER_INDEX)) {
    length =
        detail::parseContentLength(narrow(std::wstring_view(lenText, lenSize / sizeof(wchar_t))));
  }
  // WINHTTP_OPTION_URL names the final URL on Windows; Wine refuses it, and
  // the redirect notifications tell it instead.
  std::string finalURL;
  wchar_t urlBuf[kMaxURLChars];
  DWORD urlSize = sizeof urlBuf;
  if (winhttp().QueryOption(request, WINHTTP_OPTION_URL, urlBuf, &urlSize)) {
    finalURL = narrow(std::wstring_view(urlBuf, urlSize / sizeof(wchar_t)));
    while (!finalURL.empty() && finalURL.back() == '\0') finalURL.pop_back();
  }
  std::optional<std::string> location;
  if (!t.followRedirects && detail::isRedirect(static_cast<int>(code)))
    location = queryLocation(request);
  std::lock_guard lock(t.mu);
  if (finalURL.empty()) finalURL = t.redirectURL.empty() ? t.url : t.redirectURL;
  if (location) t.location = detail::resolveLocation(t.url, *location);
  t.status = static_cast<int>(code);
  t.contentLength = length;
  t.finalURL = finalURL;
  t.headersReady = true;
  t.cv.notify_all();
  return 0;
}

// Reads the body into the transfer's buffer as the caller takes it, until
// its end, a failure, or the caller gives up.
void streamBody(Transfer& t, HINTERNET request, int64_t length) {
  std::vector<char> buf(kBodyChunk);
  int64_t received = 0;
  for (;;) {
    {
      std::unique_lock lock(t.mu);
      t.cv.wait(lock,
                [&] { return t.abandoned || t.data.size() - t.pos < Transfer::kMaxBuffered; });
      if (t.abandoned) {
        t.closeRequest();
        return;
      }
    }
    applyTimeouts(request, t.bodyDeadline());
    // Waiting for whatever has come, then taking only that, keeps each wait
    // one of silence: a read that wants a full buffer could wait on a slow
    // line longer than the limit although data keeps coming.
    DWORD avail = 0;
    if (!winhttp().QueryDataAvailable(request, &avail)) return failTransfer(t, GetLastError());
    DWORD got = 0;
    const DWORD want = avail == 0 ? 1 : std::min<DWORD>(avail, static_cast<DWORD>(buf.size()));
    if (!winhttp().ReadData(request, buf.data(), want, &got))
      return failTransfer(t, GetLastError());
    received += got;
    std::lock_guard lock(t.mu);
    if (got == 0) {
      // WinHTTP ends a body quietly when the server drops the connection early.
      if (length >= 0 && received < length) {
        t.error = Error(fmt::format("{} {}: 连接在响应正文结束前断开（收到 {} / {} 字节）",
                                    methodName(t.post), quote(t.url), received, length));
      }
      t.eof = true;
      t.closeRequest();
      t.cv.notify_all();
      return;
    }
    if (t.pos == t.data.size()) {
      t.data.clear();
      t.pos = 0;
    }
    t.data.append(buf.data(), got);
    t.cv.notify_all();
  }
}

// The thread's work: open, send, receive, then stream the body into `data`.
void runTransfer(const std::shared_ptr<Transfer>& t) {
  const std::wstring wurl = wide(t->url);
  Target target;
  if (DWORD code = crackTarget(wurl, target)) return failTransfer(*t, code);
  const ProxyChoice proxy = chooseProxy(t->url);
  InternetHandle session = openSession(proxy);
  if (!session) return failTransfer(*t, GetLastError());
  DWORD redirects = kMaxRedirects;
  winhttp().SetOption(session.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                      sizeof redirects);
  InternetHandle connect(winhttp().Connect(session.get(), target.host.c_str(), target.port, 0));
  if (!connect) return failTransfer(*t, GetLastError());
  HINTERNET request = winhttp().OpenRequest(
      connect.get(), t->post ? L"POST" : L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0);
  if (!request) return failTransfer(*t, GetLastError());
  {
    std::lock_guard lock(t->mu);
    t->request = request;
    if (t->abandoned) {
      t->closeRequest();
      return;
    }
  }
  applyAutomaticProxy(session.get(), request, wurl, proxy);
  int64_t length = -1;
  if (DWORD code = sendAndReadHead(*t, request, length)) return failTransfer(*t, code);
  streamBody(*t, request, length);
}

class WinHttpResponse final : public Response {
 public:
  WinHttpResponse(const Context& ctx, std::shared_ptr<Transfer> t) : ctx_(ctx), t_(std::move(t)) {}
  ~WinHttpResponse() override { close(); }

  Status start() {
    auto t = t_;
    cancelReg_ = ctx_.onCancel([t] {
      std::lock_guard lock(t->mu);
      t->cv.notify_all();
    });
    std::thread([t] { runTransfer(t); }).detach();
    std::unique_lock lock(t_->mu);
    if (auto e = waitLocked(
            lock, [&] { return t_->headersReady || t_->error || t_->errorCode != 0; }, t_->deadline,
            false);
        !e) {
      return e;
    }
    if (!t_->headersReady) return fail(transferError());
    status = t_->status;
    contentLength = t_->contentLength;
    finalURL = t_->finalURL;
    location = t_->location;
    return ok();
  }

  Result<size_t> read(char* out, size_t n) override {
    if (closed_) return fail("读取已关闭的响应");
    std::unique_lock lock(t_->mu);
    auto have = [&] {
      return t_->pos < t_->data.size() || t_->eof || t_->error || t_->errorCode != 0;
    };
    if (auto e = waitLocked(lock, have, t_->bodyDeadline(), true); !e) return fail(e.error());
    if (t_->pos < t_->data.size()) {
      size_t k = std::min(n, t_->data.size() - t_->pos);
      std::memcpy(out, t_->data.data() + t_->pos, k);
      t_->pos += k;
      t_->cv.notify_all();
      return k;
    }
    if (t_->error || t_->errorCode != 0) return fail(transferError());
    return size_t{0};
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    cancelReg_ = {};
    std::lock_guard lock(t_->mu);
    t_->abandoned = true;
    // Ends a call in progress on Windows; the thread also stops at its next check.
    t_->closeRequest();
    t_->cv.notify_all();
  }

 private:
  // Waits with the lock held until `ready`, the context's end or `deadline`;
  // gives the transfer up in the latter two cases.
  template <typename Pred>
  Status waitLocked(std::unique_lock<std::mutex>& lock, Pred ready,
                    std::optional<Context::Clock::time_point> deadline, bool body) {
    for (;;) {
      if (ready()) return ok();
      if (ctx_.cancelled()) {
        t_->abandoned = true;
        t_->closeRequest();
        t_->cv.notify_all();
        return fail(wrapf(fmt::format("{} {}: %w", methodName(t_->post), quote(t_->url)),
                          ctx_.err().error()));
      }
      auto now = Context::Clock::now();
      if (deadline && now >= *deadline) {
        t_->abandoned = true;
        t_->closeRequest();
        t_->cv.notify_all();
        return fail(timeoutError(body, deadline == t_->ctxDeadline));
      }
      // Deadlines of the context are polled; its cancellation wakes the wait.
      auto until = now + std::chrono::milliseconds(100);
      if (deadline && *deadline < until) until = *deadline;
      t_->cv.wait_until(lock, until);
    }
  }

  // The context's own deadline, and every limit of a whole-request client,
  // read as they always have; a silence client names its limit.
  Error timeoutError(bool body, bool contextDeadline) const {
    if (t_->silence.count() > 0 && !contextDeadline) {
      return body ? detail::silenceTimeoutError(t_->post, t_->url, t_->silence)
                  : detail::headersTimeoutError(t_->post, t_->url, t_->silence);
    }
    return Error(fmt::format("{} {}: 请求超时", methodName(t_->post), quote(t_->url)),
                 ErrorKind::Timeout);
  }

  Error transferError() const {
    if (t_->error) return *t_->error;
    if (t_->insecureRedirect) return detail::insecureRedirectError(t_->post, t_->url);
    DWORD code = t_->errorCode;
    if (code == ERROR_WINHTTP_TIMEOUT || code == 10060) {
      if (t_->silence.count() > 0 &&
          (!t_->ctxDeadline || Context::Clock::now() < *t_->ctxDeadline)) {
        return t_->headersReady ? detail::silenceTimeoutError(t_->post, t_->url, t_->silence)
                                : detail::headersTimeoutError(t_->post, t_->url, t_->silence);
      }
      return Error(
          fmt::format("{} {}: 请求超时（WinHTTP {}）", methodName(t_->post), quote(t_->url), code),
          ErrorKind::Timeout);
    }
    std::string msg = fmt::format("{} {}: {}（WinHTTP {}）", methodName(t_->post), quote(t_->url),
                                  winhttpText(code), code);
    if (const Error* cause = failureCause(code)) return Error::wrap(std::move(msg), *cause);
    return Error(std::move(msg));
  }

  Context ctx_;
  std::shared_ptr<Transfer> t_;
  bool closed_ = false;
  Context::Registration cancelReg_;
};

}  // namespace

std::string proxyInUse(const std::string& url) {
  if (!winhttp().ok) return "";
  const ProxyChoice p = chooseProxy(url);
  if (p.named) return qorin::url::withoutCredentials(narrow(*p.named));
  if (proxyEnvironmentSet(processEnvironment())) return "";
  // The fixed proxy applies whenever automatic configuration gives no answer;
  // automatic detection alone usually finds nothing, so it is not named.
  if (!p.ieProxy.empty()) return proxyListWithoutCredentials(narrow(p.ieProxy));
  if (!p.ieScript.empty())
    return "自动代理配置脚本 " + qorin::url::withoutCredentials(narrow(p.ieScript));
  return "";
}

Result<std::unique_ptr<Response>> detail::startRequest(const Context& ctx, const std::string& url,
                                                       bool post, std::chrono::milliseconds timeout,
                                                       TimeLimit kind, std::string_view contentType,
                                                       std::string body, const Headers& headers,
                                                       Redirects redirects) {
  if (!winhttp().ok) {
    return fail(fmt::format(
        "{} {}: 无法加载系统组件 WinHTTP，请重启电脑后重试；仍不行请修复 Windows 系统文件",
        methodName(post), quote(url)));
  }
  auto t = std::make_shared<Transfer>();
  t->url = url;
  t->post = post;
  t->contentType = wide(contentType);
  for (const auto& [name, value] : headers) t->headers += wide(name + ": " + value + "\r\n");
  t->body = std::move(body);
  t->followRedirects = redirects == Redirects::Follow;
  if (timeout.count() > 0) t->deadline = Context::Clock::now() + timeout;
  if (kind == TimeLimit::Silence && timeout.count() > 0) t->silence = timeout;
  t->ctxDeadline = ctx.deadline();
  if (auto d = t->ctxDeadline; d && (!t->deadline || *d < *t->deadline)) t->deadline = *d;
  auto r = std::make_unique<WinHttpResponse>(ctx, std::move(t));
  if (auto s = r->start(); !s) return fail(s.error());
  return std::unique_ptr<Response>(std::move(r));
}

}  // namespace qorin::platform::http
