// Version texts come from the backend and from tools' output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/version.h"

// Splits the input at its first NUL into two version texts and aborts if Newer holds for a text
// against itself or in both directions, or if split's three numbers, joined with dots, split
// differently.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\0');
  const std::string_view a = in.substr(0, cut);
  const std::string_view b =
      cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  using qorin::update::Newer;
  if (Newer(a, a)) abort();
  if (Newer(a, b) && Newer(b, a)) abort();
  const auto p = qorin::update::split(a);
  const std::string back =
      std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]);
  if (qorin::update::split(back) != p) abort();
  return 0;
}
