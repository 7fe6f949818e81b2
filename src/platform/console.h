// The process's standard streams. Text is UTF-8 inside; a Windows console
// gets UTF-16 through WriteConsoleW, a pipe or file gets the UTF-8 bytes.
#pragma once

#include "base/io.h"

namespace qorin::platform {

enum class StdStream { In, Out, Err };

// True when the stream is a console (a character device).
bool isConsole(StdStream s);

Writer& stdoutWriter();
Writer& stderrWriter();
// Unbuffered: reads never take more than asked, so a line reader can stop at
// "\n" and leave the rest for the next reader.
Reader& stdinReader();

// While it lives, typing at a console standard input is not echoed (a
// pasted secret stays off the screen). Does nothing when input is not a console.
class HiddenConsoleInput {
 public:
  HiddenConsoleInput();
  ~HiddenConsoleInput();
  HiddenConsoleInput(const HiddenConsoleInput&) = delete;
  HiddenConsoleInput& operator=(const HiddenConsoleInput&) = delete;

 private:
  bool active_ = false;
#ifdef _WIN32
  unsigned long saved_ = 0;  // the console mode to put back
#endif
};

}  // namespace qorin::platform
