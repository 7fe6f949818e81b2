#include "desktop/userline.h"

namespace qorin::desktop {

namespace m = catalog::markers;

bool isUserLine(std::string_view line) {
  for (auto p : m::kLinePrefixes) {
    if (line.starts_with(p)) return true;
  }
  for (auto w : m::kLineWords) {
    if (line.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool isEndText(std::string_view text) {
  return text.starts_with(m::kDoneStart) || text.starts_with(m::kUnfinishedStart) ||
         text.starts_with(m::kTaskFailed) || text.starts_with(m::kCancelledText);
}

}  // namespace qorin::desktop
