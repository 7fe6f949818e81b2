// Texts on their way from background threads to the output pane.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qorin::desktop {

// Any thread pushes; the UI thread takes everything at once. The queue also
// tracks whether a wake-up message is already on its way, so that a burst of
// lines costs one posted message per drain instead of one per line (the
// system caps the posted messages a thread may have waiting).
class OutputQueue {
 public:
  // Appends the text; true when the caller must post the wake-up message.
  bool push(std::string text);
  // Called when posting failed: the next push posts again.
  void postFailed();
  // Takes every text in order and leaves the queue empty.
  std::vector<std::string> takeAll();
  // Takes texts in order up to about maxBytes (always at least one); `more`
  // tells whether texts are left. While texts are left no wake-up is asked
  // for: the taker is expected to come back for them.
  std::vector<std::string> take(size_t maxBytes, bool& more);

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
  bool wakePending_ = false;
};

// All texts joined, for one insertion into the pane; a text holding a NUL
// character is left out.
std::string joinTexts(const std::vector<std::string>& texts);

}  // namespace qorin::desktop
