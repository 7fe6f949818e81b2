// Dotted version numbers and the decision whether an offered update is newer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorin::update {

struct Info {
  std::string Version;
  int64_t VersionCode = 0;
  std::string URL;
  std::string SHA256;
  std::string Notes;
};

// major, minor, patch as read from the start of the text; unread parts are 0.
std::array<int64_t, 3> split(std::string_view v);
// True when a is strictly newer than b.
bool Newer(std::string_view a, std::string_view b);
bool ShouldUpdate(std::string_view runningVersion, int64_t runningCode, const Info& info);

}  // namespace qorin::update
