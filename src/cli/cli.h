// The console program's command line: one command word, its arguments, one
// operation of App, and the exit status (0 or 1).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "core/app.h"

namespace qorin::cli {

extern const char kUsage[];

struct Streams {
  Reader& in;
  Writer& out;
  Writer& err;
};

// What a command needs after its word, checked before its handler runs.
enum class ArgRule {
  Any,           // any number of arguments
  Target,        // argument 2 is required (a direction, component, provider, tool or URL)
  AtMostTarget,  // argument 2 may be given, nothing after it
};

struct Arguments {
  ArgRule rule = ArgRule::Any;
  // The message when the rule is not met: "用法：" and the command's form.
  std::string_view usage = "";
  // "--yes" is looked for from this argument index on (0: never); it sets
  // QORIN_ASSUME_YES for this process and its children.
  size_t yesFrom = 0;
};

// One command word of the console program. `args` still holds the word.
struct Command {
  std::string_view word;
  Arguments arguments;
  Status (*handler)(const std::vector<std::string>& args, core::App& app, Streams io);
};

// Every command, matched against argument 1 exactly (case-sensitive, untrimmed).
std::span<const Command> commands();

// args excludes the program name. Returns the exit status.
int run(const std::vector<std::string>& args, core::App& app, Streams io);

// Hands the build's version to the backend library when the code reads as a
// number (start-up step of the console program).
void announceVersion();

}  // namespace qorin::cli
