#include "winui.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include "desktop/output_queue.h"
#include "desktop/progress.h"
#include "desktop/userline.h"

namespace qorin::winui {

namespace {

// Never destroyed: task threads may still publish while the process ends.
desktop::OutputQueue& outputQueue() {
  static auto* q = new desktop::OutputQueue();
  return *q;
}

bool marqueeOn = false;
bool backlog = false;
// Whether a task since the last start showed a percentage.
bool percentSeen = false;

// An edit control lays out every inserted line, so one insertion of a whole
// burst (100,000 lines) kept the window from answering for seconds under
// Wine; each insertion also costs time in proportion to the text already in
// the pane, so pieces must not be small either. About 10,000 lines per
// insertion answered within a few tenths of a second. The message loop
// inserts the rest between other messages.
constexpr size_t kDrainBytes = 256 * 1024;
// How often the marquee moves on.
constexpr UINT kMarqueeStepMs = 30;

}  // namespace

void publish(std::string text) {
  if (outputQueue().push(std::move(text)) && !PostMessageW(mainWindow, msgOutput, 0, 0)) {
    outputQueue().postFailed();
  }
}

void appendText(std::string_view text) {
  const WideText wide = ptr(text);
  if (!wide) return;
  SendMessageW(outputEdit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  SendMessageW(outputEdit, EM_REPLACESEL, FALSE,
               reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(wide)));
  SendMessageW(outputEdit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

void clearOutput() {
  SendMessageW(outputEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  if (marqueeOn)
    setMarquee(false);
  else
    SendMessageW(progressBar, PBM_SETPOS, 0, 0);
}

void setMarquee(bool on) {
  if (on == marqueeOn) return;
  marqueeOn = on;
  LONG_PTR style = GetWindowLongPtrW(progressBar, GWL_STYLE);
  if (on) {
    SetWindowLongPtrW(progressBar, GWL_STYLE, style | PBS_MARQUEE);
    SendMessageW(progressBar, PBM_SETMARQUEE, TRUE, kMarqueeStepMs);
  } else {
    SendMessageW(progressBar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(progressBar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  }
}

void startProgress() {
  percentSeen = false;
  setMarquee(true);
}

void setProgressFromText(std::string_view text) {
  auto pos = desktop::progressFromText(text);
  if (!pos) return;
  percentSeen = true;
  setMarquee(false);
  SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(*pos), 0);
}

bool outputBacklog() { return backlog; }

void drainOutput() {
  std::vector<std::string> texts = outputQueue().take(kDrainBytes, backlog);
  if (texts.empty()) return;
  // One insertion per drain: inserting thousands of lines one by one would
  // keep the window busy for minutes.
  appendText(desktop::joinTexts(texts));
  bool ended = false;
  for (const auto& t : texts) {
    setProgressFromText(t);
    if (desktop::isEndText(t)) {
      setMarquee(false);
      if (auto full = desktop::progressAtEnd(t, percentSeen)) {
        SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(*full), 0);
      }
      ended = true;
    }
  }
  if (ended) refreshProjects();
}

}  // namespace qorin::winui
