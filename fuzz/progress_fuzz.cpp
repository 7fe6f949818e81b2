// Every shown line of a child moves the progress bar: the position is always
// 0..100, only the text up to the first "%" matters, and a number written
// right before the "%" is read as that number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qorin::desktop::progressFromText;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto p = progressFromText(in);
  const size_t pct = in.find('%');
  if (pct == std::string_view::npos) {
    if (p) abort();
    return 0;
  }
  if (p && (*p < 0 || *p > 100)) abort();
  if (progressFromText(in.substr(0, pct + 1)) != p) abort();

  // A line made of the text before the "%", a number and the rest.
  std::string prefix(in.substr(0, pct));
  while (!prefix.empty() &&
         ((prefix.back() >= '0' && prefix.back() <= '9') || prefix.back() == '.')) {
    prefix.pop_back();
  }
  const unsigned n = size > 0 ? data[0] : 0;
  const std::string line = prefix + std::to_string(n) + "%" + std::string(in.substr(pct + 1));
  if (progressFromText(line) != static_cast<int>(n > 100 ? 100 : n)) abort();
  return 0;
}
