#include "support/http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qorin::testing {

namespace {

#ifdef _WIN32
using Sock = SOCKET;
constexpr Sock kBad = INVALID_SOCKET;
void closeSock(Sock s) { closesocket(s); }
constexpr int kSendFlags = 0;
bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
struct WinsockInit {
  WinsockInit() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
};
#else
using Sock = int;
constexpr Sock kBad = -1;
void closeSock(Sock s) { ::close(s); }
// A client that hangs up mid-body must not kill the test with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
#endif

Sock toSock(intptr_t s) { return static_cast<Sock>(s); }

// Never blocks for long: a client that stops reading mid-body (an HTTP stack
// that keeps the connection for reuse) would otherwise hold this thread, and
// with it stop(), until the test program is killed.
bool sendAll(Sock s, const char* data, size_t n, const std::atomic<bool>& stopping) {
#ifdef _WIN32
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
#endif
  while (n > 0) {
    if (stopping) return false;
    int k = ::send(s, data, static_cast<int>(std::min<size_t>(n, 1 << 20)), kSendFlags);
    if (k < 0 && wouldBlock()) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(s, &set);
      timeval tv{0, 20000};
      if (::select(static_cast<int>(s) + 1, nullptr, &set, nullptr, &tv) < 0) return false;
      continue;
    }
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), 0) {}

HttpServer::HttpServer(Handler handler, int port) : handler_(std::move(handler)) {
#ifdef _WIN32
  static WinsockInit init;
#endif
  Sock s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (s == kBad || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, 64) != 0) {
    std::fprintf(stderr, "http test server: cannot listen on 127.0.0.1\n");
    std::abort();
  }
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen_ = static_cast<intptr_t>(s);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
  if (stopping_.exchange(true)) return;
  if (acceptThread_.joinable()) acceptThread_.join();
  closeSock(toSock(listen_));
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t HttpServer::requestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

bool HttpServer::pause(int ms) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (stopping_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !stopping_;
}

void HttpServer::acceptLoop() {
  Sock ls = toSock(listen_);
  while (!stopping_) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(ls, &set);
    timeval tv{0, 20000};
    if (::select(static_cast<int>(ls) + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    Sock c = ::accept(ls, nullptr, nullptr);
    if (c == kBad) continue;
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, c] { serve(static_cast<intptr_t>(c)); });
  }
}

void HttpServer::serve(intptr_t handle) {
  Sock s = toSock(handle);
#ifdef _WIN32
  DWORD tmo = 5000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tmo), sizeof tmo);
#else
  timeval tmo{5, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tmo, sizeof tmo);
#endif
  std::string in;
  char buf[8192];
  size_t headerEnd = std::string::npos;
  while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
    int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) {
      closeSock(s);
      return;
    }
    in.append(buf, static_cast<size_t>(n));
  }
  HttpRequest req;
  {
    std::string head = in.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers[lower(line.substr(0, colon))] = value;
      }
      pos = e + 2;
    }
  }
  size_t want = 0;
  if (auto it = req.headers.find("content-length"); it != req.headers.end())
    want = std::stoul(it->second);
  req.body = in.substr(headerEnd + 4);
  while (req.body.size() < want) {
    int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.body.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
  }
  HttpReply reply = handler_(req);
  if ((reply.headerDelayMs > 0 && !pause(reply.headerDelayMs)) || reply.dropBeforeHead) {
    closeSock(s);
    return;
  }
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
  if (reply.sendContentLength)
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  bool good = sendAll(s, head.data(), head.size(), stopping_);
  size_t limit = reply.body.size();
  if (reply.cutAfter >= 0) limit = std::min(limit, static_cast<size_t>(reply.cutAfter));
  size_t sent = 0;
  while (good && sent < limit) {
    size_t piece = reply.chunkSize > 0 ? std::min(reply.chunkSize, limit - sent) : limit - sent;
    if (reply.chunkDelayMs > 0 && !pause(reply.chunkDelayMs)) break;
    good = sendAll(s, reply.body.data() + sent, piece, stopping_);
    sent += piece;
  }
  if (good && reply.cutAfter >= 0 && reply.stallMs > 0) pause(reply.stallMs);
#ifdef _WIN32
  ::shutdown(s, SD_SEND);
#else
  ::shutdown(s, SHUT_WR);
#endif
  closeSock(s);
}

}  // namespace qorin::testing
