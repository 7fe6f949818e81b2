// What the desktop program tells the console program beside a task's
// arguments, which stay exactly what a user could type.
#pragma once

namespace qorin::catalog::handoff {

// "1" in the environment of a `launch` the desktop program runs for a folder
// the user picked there (the open-project button, the recent list, the tray).
// Only then does launch record the folder as trusted for Claude Code.
inline constexpr char kChosenFolderVariable[] = "QORIN_DESKTOP_CHOSEN_FOLDER";

}  // namespace qorin::catalog::handoff
