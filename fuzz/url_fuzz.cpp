// URL parsing is shared by every command that takes an address from a user,
// a file or the network.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto req = qorin::url::parseRequestURI(in);
  auto any = qorin::url::parse(in);
  if (req) {
    // A request URI is absolute or rooted.
    if (req->scheme.empty() && !req->path.empty() && req->path != "*" && req->path[0] != '/')
      abort();
    if (req->hostname().size() > req->host.size()) abort();
  }
  if (qorin::url::isHTTPURL(in)) {
    if (!req || (req->scheme != "http" && req->scheme != "https") || req->host.empty()) abort();
  }
  if (any && any->scheme.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) abort();
  return 0;
}
