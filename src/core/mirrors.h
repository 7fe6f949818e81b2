// The package tools' own settings (npm, pip, Go, Rust, Flutter) pointed at
// the configured mirrors, what was there before recorded for `sources reset`,
// and the checks of the mirrors themselves.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"
#include "sources/record.h"
#include "sources/sources.h"

namespace qorin::core {

enum class MirrorTool { NPM, Pip, Go, Rust, Flutter };
inline constexpr MirrorTool kMirrorTools[] = {MirrorTool::NPM, MirrorTool::Pip, MirrorTool::Go,
                                              MirrorTool::Rust, MirrorTool::Flutter};
const char* mirrorToolName(MirrorTool t);
// The tool's mirror in the configuration, and whether it is still the default.
std::string configuredMirror(const sources::Config& c, MirrorTool t);
bool mirrorIsDefault(const sources::Config& c, MirrorTool t);
// The tool whose mirror a component's installer or programs use, if any.
std::optional<MirrorTool> mirrorToolOf(std::string_view componentKey);

// One value a tool reads, and what we would put there.
struct ToolSetting {
  std::string tool;
  std::string format;  // "npmrc", "ini", "goenv", "toml" or "env" (user environment)
  std::string place;   // the file, or kUserEnvPlace
  std::string section;
  std::string key;
  std::string value;
  // Values that are the tool's own public default, which a setting may hold
  // without being a choice of the user's.
  std::vector<std::string> defaults;
  // The key lives in a table only we use: whatever it holds is ours.
  bool ownPlace = false;
  // Written only when the setting before it was ours to write (Cargo's
  // source table serves only the replacement that names it).
  bool followsPrevious = false;
};
inline constexpr char kUserEnvPlace[] = "HKCU\\Environment";

// The settings of `tool` for the mirror address `mirror`. Empty for Flutter
// where there is no user environment (off Windows).
Result<std::vector<ToolSetting>> toolSettings(Host& host, MirrorTool tool,
                                              const std::string& mirror);

// The current value of a setting (nullopt: absent). A damaged file is an error.
Result<std::optional<std::string>> readSetting(Host& host, const ToolSetting& s);

struct SettingOutcome {
  enum Kind { Written, AlreadySet, KeptUsers, Skipped, Failed };
  Kind kind;
  ToolSetting setting;
  std::optional<std::string> current;  // what was there
  std::string error;
};

// Writes each setting unless the user's own value is there, and records
// what it changed. Never fails as a whole: each outcome says what happened.
std::vector<SettingOutcome> applySettings(Host& host, const std::vector<ToolSetting>& settings);

// Puts back what the record holds for `tool` (every tool when empty), for
// each setting that still holds our value.
struct RestoreOutcome {
  enum Kind { Restored, ChangedSince, Failed };
  Kind kind;
  sources::Change change;
  std::optional<std::string> current;
  std::string error;
};
Result<std::vector<RestoreOutcome>> restoreSettings(Host& host, std::string_view tool = {});

// The silent form for the installers: the configured mirror written for the
// tool, one "[提示]" line for each setting of the user's kept and for each
// that could not be written; nothing else is printed.
void writeToolMirror(Host& host, MirrorTool tool, Writer& out);

// "[提示] ..." for a kept setting of the user's.
std::string keptHint(const SettingOutcome& o);
// Where a setting lives, for people: the file, or "用户环境变量 NAME".
std::string placeText(const std::string& format, const std::string& place, const std::string& key);

// ---- checking mirrors ----

// One source to try: a tool's mirror address, or the tool's public default.
struct Candidate {
  MirrorTool tool;
  std::string address;
  bool isPublic = false;
};
// The small known document that shows the source works.
std::string probeURL(const Candidate& c);
// True when `body` is that document and not an error or portal page.
bool probeAnswerValid(MirrorTool tool, std::string_view body);

struct ProbeResult {
  Candidate candidate;
  bool ok = false;
  std::chrono::milliseconds elapsed{0};
  std::string error;
};
// All at once, each within `limit`.
std::vector<ProbeResult> probeAll(const std::vector<Candidate>& candidates,
                                  std::chrono::milliseconds limit);

// The mirrors `sources apply` measures for a tool whose mirror the user has
// not set: the built-in ones and the public default.
struct MirrorChoices {
  std::vector<std::string> builtIn[5];
  std::string publicDefault[5];
};
MirrorChoices builtInChoices();

// `sources apply`: measures the candidates of every tool at once, picks one
// source per tool and writes its settings, reporting each tool.
Status applyMirrors(Host& host, const sources::Config& cfg, const MirrorChoices& choices,
                    std::chrono::milliseconds limit, Writer& out);

}  // namespace qorin::core
