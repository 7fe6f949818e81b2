// The diagnostic report as the desktop program shows, copies and saves it:
// the console program's `report` output, which has its secrets redacted
// already, in the forms Windows controls and Notepad expect.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "desktop/projects_output.h"

namespace qorin::desktop {

// Runs `qorin.exe report` hidden and waits for it; its output, or an error
// that says why there is none.
Result<std::string> loadReport(const Locate& locate);

// Line ends as CRLF (an edit control and the clipboard show a bare LF as
// nothing); CRLF already there stays one.
std::string withCRLF(std::string_view text);

// The bytes of a saved report: UTF-8 with a byte-order mark, so Notepad
// shows the Chinese text, and CRLF line ends.
std::string reportFileBytes(std::string_view text);

// Saves the report as reportFileBytes to `path`, whole or not at all: a file
// of that name that was there before stays as it was when writing fails.
Status saveReport(const std::string& path, std::string_view text);

}  // namespace qorin::desktop
