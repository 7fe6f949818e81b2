// Child processes from an argument vector. Arguments are never joined into
// shell text: on Windows each is quoted so that it arrives unchanged, and
// .cmd/.bat scripts go through cmd.exe with every argument escaped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace qorin::platform {

enum class InMode { Inherit, Null, Data };
// Capture: piped to this process (run collects it; start hands it to the
// stream's callback). Writer: handed to Command::writer as it arrives (run).
// AsStdout (stderr only): the same destination as standard output.
enum class OutMode { Inherit, Null, Capture, Writer, AsStdout };

struct Command {
  std::string program;  // a path (see lookPath for names)
  std::vector<std::string> args;
  std::string dir;                              // working folder; empty: this process's
  std::optional<std::vector<std::string>> env;  // "NAME=value"; nullopt: inherit
  InMode in = InMode::Inherit;
  std::string inData;  // InMode::Data: written to the child, then the pipe is closed
  OutMode out = OutMode::Inherit;
  OutMode err = OutMode::Inherit;
  Writer* writer = nullptr;  // OutMode::Writer; never receives two writes at once
  bool noWindow = false;     // Windows: CREATE_NO_WINDOW
  bool newConsole = false;   // Windows: CREATE_NEW_CONSOLE; POSIX: own session, detached
  // The child and every program it starts go on when this process ends or is
  // interrupted. Otherwise (and unless it shares our interactive console,
  // whose own Ctrl+C reaches it) the whole tree ends with us.
  bool outlivesUs = false;
  // Windows, a .cmd/.bat program: after a non-zero exit the command
  // interpreter shows this line and waits for a key, so a window of its own
  // stays readable. Empty: it ends with the program.
  std::string pausePrompt;
};

struct ExitStatus {
  uint32_t code = 0;      // the full 32-bit code on Windows
  std::string output;     // captured standard output (and stderr with AsStdout)
  std::string errOutput;  // captured standard error
};

// Starts the command and waits for it. An error only when it could not start.
// A child ended by a signal (POSIX) reports 128 + the signal number.
Result<ExitStatus> run(const Command& cmd);

// Receives a piped output stream as it arrives, in pieces of any size, on a
// thread of that stream's own: the two streams' callbacks may run at once.
using OutputFunc = std::function<void(std::string_view)>;

// What kill() makes a child report: the code a shell shows for SIGKILL, so a
// cancelled child reads the same on every system.
inline constexpr uint32_t kKilledExitCode = 137;

// A running child. Its input data is written and its piped streams are read
// on threads of their own from the start, so a child that writes much before
// it reads never blocks on a full pipe; a child that exits without reading
// its input harms nothing.
class Process {
 public:
  struct Impl;
  explicit Process(std::unique_ptr<Impl> impl);
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  // A child never waited for is killed and reaped here.
  ~Process();

  // Waits until both streams have ended and the child has exited; its exit
  // code (all 32 bits on Windows). Once only.
  Result<uint32_t> wait();
  // Ends the child and every program it started (a job object on Windows,
  // the process group elsewhere); wait() then reports kKilledExitCode. Safe
  // from another thread while wait() runs, and harmless once the child has
  // ended.
  void kill();

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the command without waiting. Streams in OutMode::Capture go to
// onOut / onErr; Writer is not taken here.
Result<Process> start(const Command& cmd, OutputFunc onOut, OutputFunc onErr);

// POSIX: from now on an interrupt or termination signal first reaches the
// running children's process groups (those not sharing our terminal), then
// ends this process as it would have. Windows: nothing to do, a job ends
// the children when this process ends.
void endChildrenOnInterrupt();

// Starts without waiting (streams must be Inherit or Null). The child is not
// tied to this process and keeps running after it exits.
Status startDetached(const Command& cmd);

// "exit status N" in decimal below 65536, else "exit status 0x..." in
// lower-case hexadecimal (Windows NTSTATUS-style codes read better that way).
std::string exitStatusText(uint32_t code);

// The error of a non-zero exit: exitStatusText, with the code kept in the value.
Error exitStatusError(uint32_t code);

// Runs and turns a non-zero exit into exitStatusError.
Result<ExitStatus> runChecked(const Command& cmd);

// Looks a program name up on PATH. Windows: tries PATHEXT extensions and
// never matches in the current folder only. Errors with ErrorKind::NotFound.
Result<std::string> lookPath(std::string_view name);

// ---- Windows command-line text (pure functions, tested on every build) ----

// Quotes one argument by the rules the C runtime and CommandLineToArgvW read.
std::string quoteWindowsArg(std::string_view arg);
// program and args quoted and joined by blanks.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);
// True for a path ending in .cmd or .bat (any letter case).
bool isCmdScript(std::string_view path);
// The text after "cmd.exe " for running a .cmd/.bat script with arguments so
// that no character of them ends the command, starts another or expands a
// variable. Errors for an argument that cannot be made safe (a line break).
Result<std::string> cmdScriptCommandLine(std::string_view script,
                                         const std::vector<std::string>& args);
// The same, followed by: on a non-zero exit, an empty line, `prompt` and a
// wait for a key. `prompt` must hold no character cmd.exe acts on.
Result<std::string> cmdScriptCommandLinePausing(std::string_view script,
                                                const std::vector<std::string>& args,
                                                std::string_view prompt);
// One argument of that line: quoted, with "%" broken up so it never expands.
Result<std::string> escapeCmdArg(std::string_view arg);

// ---- Child environments (pure functions, tested on every build) ----

// `env` with each of `entries` ("NAME=value") set: an earlier entry of the
// same name, in any letter case, is taken out first. Windows reads the first
// of two entries of one name, so an entry only appended could stay hidden.
std::vector<std::string> withEntries(std::vector<std::string> env,
                                     const std::vector<std::string>& entries);
// What a child started through cmd.exe gets: `env` with
// NoDefaultCurrentDirectoryInExePath=1 (an earlier entry of that name, in any
// letter case, replaced). Without it cmd.exe looks for a bare program name
// such as the "node" of npm's shims in the current folder first, and that is
// often a project folder anyone could have filled.
std::vector<std::string> cmdScriptEnvironment(std::vector<std::string> env);
// `env` with the empty and relative entries taken out of PATH: a POSIX shell
// reads them as the current folder. Other entries keep their order.
std::vector<std::string> withoutRelativePathEntries(std::vector<std::string> env);

}  // namespace qorin::platform
