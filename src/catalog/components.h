// The components the programs can check and install, and the directions
// (presets) built from them: one table, read by install, confirm, probe and
// the preset command alike.
#pragma once

#include <cstdint>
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

// The sites a pinned installer is fetched from (addresses.h holds their roots).
enum class Site {
  NPMMirror,    // the npm mirror's binary folders
  CloudMirror,  // a large cloud vendor's mirror
  Publisher,    // the publisher's own download site (its root is in the row)
};

struct SitePath {
  Site site;
  std::string_view path;  // below the site's root, no leading "/"
};

// How the pinned file is run, and what its first bytes must be.
enum class PinnedKind {
  WindowsInstallerPackage,  // an .msi: msiexec installs it for the machine
  PortableGit,              // a self-extracting archive unpacked for the user
  PythonInstaller,          // the official installer run for the user
};

// One release of a component the product itself vouches for: the official
// Windows x64 file, its SHA-256 (and size where known) and where each site
// keeps it, in the order they are tried.
struct PinnedRelease {
  std::string_view title;  // as the user reads it: "Git for Windows"
  std::string_view version;
  std::string_view file;
  std::string_view sha256;  // lower-case hexadecimal
  int64_t size = 0;         // bytes; 0 when not known
  PinnedKind kind;
  std::span<const SitePath> paths;
  std::string_view publisherRoot;  // the publisher's download root (no trailing slash)
  std::string_view downloadPage;   // the publisher's page for a manual install
  // The most bytes a download of a row without a size may take (a generous
  // bound, such as twice the last known size), so a mirror that keeps
  // sending cannot fill the disk; with a size, that size is the bound.
  int64_t maxBytes = 0;
};

// The address of `release` at one of its sites.
std::string sourceURL(const PinnedRelease& release, const SitePath& at);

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
  // Fetched from a mirror and checked against a hash we ship, before winget.
  const PinnedRelease* pinned = nullptr;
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
