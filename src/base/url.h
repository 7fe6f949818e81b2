// URL parsing with the rules of the common web URL parser that the commands'
// checks are defined against: parse() accepts relative references,
// parseRequestURI() only absolute URLs or absolute paths.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::url {

struct URL {
  std::string scheme;  // lower case
  std::string opaque;  // rootless part after "scheme:" (mailto:x)
  std::string user;    // user information as written, without "@"
  bool hasUser = false;
  std::string host;      // host or host:port, brackets kept, %-decoded
  std::string path;      // %-decoded
  std::string rawPath;   // the path as written
  std::string rawQuery;  // without "?"
  std::string fragment;  // %-decoded, without "#"

  // Host without port and without IPv6 brackets.
  std::string hostname() const;
  std::string port() const;
};

Result<URL> parse(std::string_view raw);
Result<URL> parseRequestURI(std::string_view raw);

// %XX decoding of a path element ("+" stays "+"). Errors on a bad escape.
Result<std::string> pathUnescape(std::string_view s);

// The check that sources, token and download share: an absolute request URI
// whose scheme is http or https (any case) and whose host is not empty.
bool isHTTPURL(std::string_view raw);

}  // namespace qorin::url
