// The console program's command line: one command word, its arguments, one
// operation of App, and the exit status (0 or 1).
#pragma once

#include <string>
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

// args excludes the program name. Returns the exit status.
int run(const std::vector<std::string>& args, core::App& app, Streams io);

// Hands the build's version to the backend library when the code reads as a
// number (start-up step of the console program).
void announceVersion();

}  // namespace qorin::cli
