#include "desktop/lines.h"

namespace qorin::desktop {

void LineSplitter::emit(std::string_view line) {
  while (line.size() > kMaxLineBytes) {
    onLine_(line.substr(0, kMaxLineBytes));
    line.remove_prefix(kMaxLineBytes);
  }
  onLine_(line);
}

void LineSplitter::feed(std::string_view data) {
  while (!data.empty()) {
    const size_t nl = data.find('\n');
    std::string_view part = nl == std::string_view::npos ? data : data.substr(0, nl);
    // One byte beyond the bound is kept so that a full-length line followed
    // by "\r\n" is still one line; a piece handed over early always leaves
    // that byte behind, so no empty line appears at the split.
    while (pending_.size() + part.size() > kMaxLineBytes + 1) {
      const size_t take = kMaxLineBytes + 1 - pending_.size();
      pending_.append(part.substr(0, take));
      part.remove_prefix(take);
      onLine_(std::string_view(pending_).substr(0, kMaxLineBytes));
      pending_.erase(0, kMaxLineBytes);
    }
    pending_.append(part);
    if (nl == std::string_view::npos) return;
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    emit(pending_);
    pending_.clear();
    data.remove_prefix(nl + 1);
  }
}

void LineSplitter::finish() {
  if (pending_.empty()) return;
  emit(pending_);
  pending_.clear();
}

}  // namespace qorin::desktop
