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

// An address (with or without "scheme://") as it may be shown to anyone: the
// user information is taken out the way curl and WinHTTP find it (up to the
// last "@" of the authority), and the value of every query parameter whose
// name holds key, token, secret, pass, auth, sig or code (any case) becomes
// "***". Where a password holds "/", "?" or "#" the authority cannot be told
// from the path; the address then loses everything up to its last "@", so no
// part of the password is ever left.
std::string withoutCredentials(std::string_view address);

}  // namespace qorin::url
