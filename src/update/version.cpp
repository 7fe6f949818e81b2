#include "update/version.h"

#include <cstdint>

namespace qorin::update {

std::array<int64_t, 3> split(std::string_view v) {
  // Reads "%d.%d.%d" from the start: each number may follow blanks and one
  // sign; each "." must follow its number directly; the first mismatch stops.
  std::array<int64_t, 3> out{0, 0, 0};
  size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= v.size() || v[i] != '.') break;
      ++i;
    }
    while (i < v.size() &&
           (v[i] == ' ' || v[i] == '\t' || v[i] == '\r' || v[i] == '\v' || v[i] == '\f')) {
      ++i;
    }
    bool neg = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
      neg = v[i] == '-';
      ++i;
    }
    if (i >= v.size() || v[i] < '0' || v[i] > '9') break;
    int64_t n = 0;
    bool overflow = false;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
      const int d = v[i] - '0';
      if (n > (INT64_MAX - d) / 10) overflow = true;
      if (!overflow) n = n * 10 + d;
      ++i;
    }
    if (overflow) break;  // out of range: the scan stops here
    out[static_cast<size_t>(part)] = neg ? -n : n;
  }
  return out;
}

bool Newer(std::string_view a, std::string_view b) {
  const auto x = split(a), y = split(b);
  for (size_t k = 0; k < 3; ++k) {
    if (x[k] != y[k]) return x[k] > y[k];
  }
  return false;
}

bool ShouldUpdate(std::string_view runningVersion, int64_t runningCode, const Info& info) {
  if (info.VersionCode > 0 && runningCode > 0) return runningCode < info.VersionCode;
  return Newer(info.Version, runningVersion);
}

}  // namespace qorin::update
