#include "desktop/output_queue.h"

#include <iterator>

namespace qorin::desktop {

bool OutputQueue::push(std::string text) {
  std::lock_guard lock(mu_);
  texts_.push_back(std::move(text));
  if (wakePending_) return false;
  wakePending_ = true;
  return true;
}

void OutputQueue::postFailed() {
  std::lock_guard lock(mu_);
  wakePending_ = false;
}

std::vector<std::string> OutputQueue::takeAll() {
  std::vector<std::string> out;
  std::lock_guard lock(mu_);
  out.swap(texts_);
  wakePending_ = false;
  return out;
}

std::vector<std::string> OutputQueue::take(size_t maxBytes, bool& more) {
  std::vector<std::string> out;
  std::lock_guard lock(mu_);
  size_t n = 0, bytes = 0;
  while (n < texts_.size() && (n == 0 || bytes + texts_[n].size() <= maxBytes))
    bytes += texts_[n++].size();
  if (n == texts_.size()) {
    out.swap(texts_);
  } else {
    out.assign(std::make_move_iterator(texts_.begin()),
               std::make_move_iterator(texts_.begin() + n));
    texts_.erase(texts_.begin(), texts_.begin() + n);
  }
  more = !texts_.empty();
  wakePending_ = more;
  return out;
}

std::string joinTexts(const std::vector<std::string>& texts) {
  size_t n = 0;
  for (const auto& t : texts) n += t.size();
  std::string out;
  out.reserve(n);
  for (const auto& t : texts) {
    // A text the pane cannot take (it holds a NUL) is left out alone.
    if (t.find('\0') == std::string::npos) out += t;
  }
  return out;
}

}  // namespace qorin::desktop
