// How the system hands a web address to the user's browser.
#pragma once

#include <string>
#include <vector>

namespace qorin::platform {

// A program to find on the search path and its arguments; the address is one
// argument of its own, never part of command text.
struct UrlOpener {
  std::string program;
  std::vector<std::string> args;
};
UrlOpener urlOpener(const std::string& address);

}  // namespace qorin::platform
