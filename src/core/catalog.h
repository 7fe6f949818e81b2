// The built-in component, preset, probe-command and minimum-version tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qorin::core {

struct Preset {
  std::string Name;
  std::string Note;
  std::vector<std::string> Targets;
};

// Display name of a component key ("" when the key is unknown).
std::string componentName(std::string_view key);
// The command whose presence on PATH shows the component is installed ("" when none).
std::string probeCommand(std::string_view key);
// Minimum version "major.minor.patch" ("" when none).
std::string minVersion(std::string_view key);
// Exact key lookup of the preset table; an all-empty record when absent.
Preset presetByKey(std::string_view key);

// Trimmed and lower-cased lookup of a direction. found=false gives an empty record.
struct PresetLookup {
  Preset preset;
  bool found = false;
};
PresetLookup PresetInfo(std::string_view name);

}  // namespace qorin::core
