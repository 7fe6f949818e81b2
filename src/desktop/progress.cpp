#include "desktop/progress.h"

#include "desktop/userline.h"

namespace qorin::desktop {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<int> progressFromText(std::string_view text) {
  const size_t pct = text.find('%');
  if (pct == std::string_view::npos) return std::nullopt;
  size_t start = pct;
  while (start > 0 && (isDigit(text[start - 1]) || text[start - 1] == '.')) --start;
  const std::string_view run = text.substr(start, pct - start);
  if (run.empty()) return std::nullopt;

  // Digits, then optionally one "." and more digits; a second "." ends it.
  // Only the whole part matters after clamping to 0..100 and truncating.
  size_t i = 0;
  bool anyDigit = false;
  int whole = 0;
  for (; i < run.size() && isDigit(run[i]); ++i) {
    anyDigit = true;
    if (whole <= 100) whole = whole * 10 + (run[i] - '0');
  }
  if (i < run.size() && run[i] == '.') {
    for (++i; i < run.size() && isDigit(run[i]); ++i) anyDigit = true;
  }
  if (!anyDigit) return std::nullopt;
  return whole > 100 ? 100 : whole;
}

std::optional<int> progressAtEnd(std::string_view text, bool percentSeen) {
  if (percentSeen || !text.starts_with(kDoneText)) return std::nullopt;
  return 100;
}

}  // namespace qorin::desktop
