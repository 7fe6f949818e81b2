// Reading and changing one key in the settings files of the package tools
// (npm's .npmrc, pip's INI file, Go's `go env -w` file, Cargo's TOML file)
// without re-writing the rest: every other line, comment, blank and line end
// stays byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::sources {

enum class FileFormat { Npmrc, Ini, GoEnv, Toml };

// `section` is "" for the top level (npm, Go); a TOML section is the dotted
// table name ("source.crates-io").
struct KeyRef {
  std::string section;
  std::string key;
};

// The key's value (strings unquoted), nullopt when the file does not set it.
// A file the tool itself would refuse, or one that holds the key in a form
// this editor cannot change in place, is an error; so is text that is not
// UTF-8.
Result<std::optional<std::string>> readKey(FileFormat f, std::string_view text, const KeyRef& k);

// The text with the key set to `value`, or removed when `value` is nullopt
// (with `dropEmptySection`, a section left empty goes too, with the blank
// line before it). New lines take the file's line ends; a file without a
// final line end keeps ending without one.
Result<std::string> setKey(FileFormat f, std::string_view text, const KeyRef& k,
                           const std::optional<std::string>& value, bool dropEmptySection = true);

// True when the text has a header for `section` (false for a damaged text).
bool sectionPresent(FileFormat f, std::string_view text, const std::string& section);

}  // namespace qorin::sources
