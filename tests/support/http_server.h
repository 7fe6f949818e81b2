// An in-process HTTP/1.1 server on 127.0.0.1 for network tests. Portable
// sockets, so it runs under Wine too. Each connection gets one answer and is
// closed; the answer can stall, drip, drop mid-body or leave out its length.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorin::testing {

struct HttpRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool sendContentLength = true;  // false: the body ends when the connection closes
  int headerDelayMs = 0;          // wait before the status line
  bool dropBeforeHead = false;    // close the connection without any answer
  size_t chunkSize = 0;           // > 0: send the body in pieces of this size ...
  int chunkDelayMs = 0;           // ... with this pause before each piece
  int64_t cutAfter = -1;          // >= 0: stop after this many body bytes ...
  int stallMs = 0;  // ... then hold the connection open this long (0: drop it at once)

  static HttpReply text(int status, std::string body) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static HttpReply redirect(int status, std::string location) {
    HttpReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
  }
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  explicit HttpServer(Handler handler);
  // Listens on the given port of 127.0.0.1 (0: a free one); aborts when the
  // port is taken.
  HttpServer(Handler handler, int port);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path = "/") const;
  std::vector<HttpRequest> requests() const;
  size_t requestCount() const;
  // Ends stalls and closes everything; the destructor calls it.
  void stop();

 private:
  void acceptLoop();
  void serve(intptr_t sock);
  bool pause(int ms) const;  // false when stopping

  Handler handler_;
  intptr_t listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace qorin::testing
