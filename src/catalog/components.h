// The components the programs can check and install, and the directions
// (presets) built from them: one table, read by install, confirm, probe and
// the preset command alike.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorin::catalog {

enum class Installer {
  None,     // checked only, never installed on its own
  Winget,   // `package` is the winget id, `extraArgs` follow the common options
  NPM,      // `package` is the npm package, installed globally
  Flutter,  // the SDK's own Git repository, cloned by the flutter step
};

struct Component {
  std::string_view key;
  std::string_view name;        // display name
  std::string_view probe;       // command on PATH that shows it is installed, or ""
  std::string_view minVersion;  // "major.minor.patch", or ""
  Installer installer = Installer::None;
  std::string_view package;                     // winget id or npm package
  std::span<const std::string_view> extraArgs;  // winget only
  // Named in the list the install command prints for an unknown component.
  bool listed = false;
};

// Every component, in the order the install command lists them.
std::span<const Component> components();
// Exact key lookup; nullptr when the key is unknown.
const Component* findComponent(std::string_view key);

// Display name of a component key ("" when the key is unknown).
std::string componentName(std::string_view key);
// The command whose presence on PATH shows the component is installed ("" when none).
std::string probeCommand(std::string_view key);
// Minimum version "major.minor.patch" ("" when none).
std::string minVersion(std::string_view key);
// The listed components' keys joined by "/", as the install command names them.
std::string installableList();

struct Preset {
  std::string Name;
  std::string Note;
  std::vector<std::string> Targets;
};

// Every preset key, in the table's order.
std::vector<std::string> presetKeys();
// Exact key lookup of the preset table; an all-empty record when absent.
Preset presetByKey(std::string_view key);

// Trimmed and lower-cased lookup of a direction. found=false gives an empty record.
struct PresetLookup {
  Preset preset;
  bool found = false;
};
PresetLookup PresetInfo(std::string_view name);

}  // namespace qorin::catalog
