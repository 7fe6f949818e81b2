// `node --version` and `go version` output decides whether a tool is
// upgraded: the version found is a word of the output, shaped
// major.minor.patch, and reading it again finds itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/probe.h"
#include "update/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string v = qorin::core::parseVersion(in);
  if (v.empty()) return 0;
  if (in.find(v) == std::string_view::npos) abort();
  if (v.size() <= 4 || v[0] < '0' || v[0] > '9' || std::count(v.begin(), v.end(), '.') != 2)
    abort();
  if (qorin::core::parseVersion(v) != v) abort();
  if (qorin::core::parseVersion("v" + v + "\n") != v) abort();
  (void)qorin::update::Newer(v, "1.0.0");
  return 0;
}
