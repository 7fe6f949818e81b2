// A child's output arrives in pieces of any size: the lines handed over do not
// depend on where the pieces end, and they are the text's lines exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/lines.h"

namespace {

std::vector<std::string> split(std::string_view text, const std::vector<size_t>& cuts) {
  std::vector<std::string> lines;
  qorin::desktop::LineSplitter s([&](std::string_view l) { lines.emplace_back(l); });
  size_t at = 0;
  for (size_t c : cuts) {
    s.feed(text.substr(at, c - at));
    at = c;
  }
  s.feed(text.substr(at));
  s.finish();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the piece sizes, the rest is the output.
  const unsigned step = data[0] % 17 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<size_t> cuts;
  for (size_t c = step; c < text.size(); c += step + (c % 3)) cuts.push_back(c);

  const auto whole = split(text, {});
  if (split(text, cuts) != whole) abort();

  if (text.size() >= qorin::desktop::kMaxLineBytes) return 0;
  std::vector<std::string> expected;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      expected.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    expected.emplace_back(line);
    start = nl + 1;
  }
  if (whole != expected) abort();
  return 0;
}
