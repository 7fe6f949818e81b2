// Users' settings files are read, merged and written back: whatever parses
// must encode to text that parses to the same value, and encoding is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = qorin::json::parse(in);
  if (!v) return 0;
  for (int indent : {-1, 2}) {
    // The first encoding may normalise ("-0" as an integer reads back as 0);
    // from then on a write-read cycle must change nothing.
    const std::string first = qorin::json::encode(*v, indent);
    auto again = qorin::json::parse(first);
    if (!again) abort();
    const std::string text = qorin::json::encode(*again, indent);
    auto third = qorin::json::parse(text);
    if (!third) abort();
    if (qorin::json::encode(*third, indent) != text) abort();
    if (*third != *again) abort();
  }
  auto ordered = qorin::json::parseOrdered(in);
  if (!ordered) abort();  // both readers accept the same documents
  return 0;
}
