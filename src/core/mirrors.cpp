/*
 * Points the settings of npm, pip, Go, Rust and Flutter at mirror addresses, undoes that later,
 * and measures whether mirrors answer properly. toolSettings turns one mirror address into a list
 * of values; applySettings compares each with what is in place and with the saved record, then
 * writes it or leaves it. restoreSettings walks the same record to put earlier values back. Both
 * load the record first and save it once at the end, so the record is the state that links them.
 * The probing half touches no settings: probeAll fetches one small document per candidate in
 * parallel and checks its content.
 */
#include "core/mirrors.h"

#include <algorithm>
#include <thread>

#include "base/cancel.h"
#include "base/json.h"
#include "base/strings.h"
#include "catalog/addresses.h"
#include "catalog/markers.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/os.h"
#include "platform/path.h"
#include "sources/toolfiles.h"

namespace qorin::core {

namespace a = catalog::addresses;
namespace m = catalog::markers;

namespace {

// Cargo's name for the mirror's source table.
constexpr char kCargoSource[] = "qorin-mirror";

// Relies on the enumerators running from 0 to 4: the result indexes the name table here and the
// five-slot arrays of MirrorChoices, so a new tool means extending those too.
size_t toolIndex(MirrorTool t) { return static_cast<size_t>(t); }

std::string withoutSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Both spellings of a public address: with and without its final "/".
std::vector<std::string> spellings(std::initializer_list<std::string> values) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    out.push_back(withoutSlash(v));
    out.push_back(withoutSlash(v) + "/");
  }
  return out;
}

// Anything unknown is taken as TOML, "env" included, so callers must deal with "env" before they
// ask.
sources::FileFormat fileFormat(const std::string& f) {
  if (f == "npmrc") return sources::FileFormat::Npmrc;
  if (f == "ini") return sources::FileFormat::Ini;
  if (f == "goenv") return sources::FileFormat::GoEnv;
  return sources::FileFormat::Toml;
}

// The file's text, "" when it does not exist (`exists` tells which).
Result<std::string> readPlace(const std::string& path, bool* exists = nullptr) {
  auto data = platform::readFile(path);
  if (exists) *exists = bool(data);
  if (!data) {
    // A missing file counts as empty so that a first write can create it. Other read errors are
    // passed on; treating them as empty would let a write replace content we could not see.
    if (data.error().kind() == ErrorKind::NotFound) return std::string();
    return fail(data.error());
  }
  return *data;
}

// The text tells the user that nothing was modified, so it fits only failures that come before a
// write.
Error fileError(const std::string& tool, const std::string& path, const Error& cause) {
  return Error(tool + " 的设置文件 " + path + " 无法读取或格式有误，为免损坏未作修改：" +
               cause.message() + "；请用文本编辑器检查它（以 UTF-8 编码保存）");
}

// The user environment has no file or section, so for "env" only the key counts. An inner nullopt
// means the key is absent, which callers treat differently from an error.
Result<std::optional<std::string>> readValue(Host& host, const std::string& tool,
                                             const std::string& format, const std::string& place,
                                             const std::string& section, const std::string& key) {
  if (format == "env") return host.readUserEnv(key);
  auto text = readPlace(place);
  if (!text) return fail(fileError(tool, place, text.error()));
  auto v = sources::readKey(fileFormat(format), *text, {section, key});
  if (!v) return fail(fileError(tool, place, v.error()));
  return *v;
}

// Sets (or with nullopt removes) one value. A file that the removal leaves
// empty goes when it did not exist before we wrote it.
Status writeValue(Host& host, const std::string& tool, const std::string& format,
                  const std::string& place, const std::string& section, const std::string& key,
                  const std::optional<std::string>& value, bool removeEmptyFile,
                  bool dropEmptySection) {
  if (format == "env") return host.writeUserEnv(key, value);
  auto text = readPlace(place);
  if (!text) return fail(fileError(tool, place, text.error()));
  auto next = sources::setKey(fileFormat(format), *text, {section, key}, value, dropEmptySection);
  if (!next) return fail(fileError(tool, place, next.error()));
  // Removing a key that is not there ends here, so a missing file is not created just to hold
  // nothing.
  if (*next == *text) return ok();
  // Blank lines alone count as empty. Only restoreSettings can ask for this, and only for a file
  // that the recorded change created.
  if (removeEmptyFile && trimSpace(*next).empty()) {
    auto s = platform::removeFile(place);
    if (!s && s.error().kind() != ErrorKind::NotFound) return s;
    return ok();
  }
  // The tool may never have run, so its directory can be missing. The modes ask for access by the
  // owner alone, since a file such as .npmrc can hold login tokens.
  if (auto s = platform::mkdirAll(platform::dirName(place), 0700); !s) return s;
  return platform::writeFileAtomic(place, *next, 0600);
}

// The value is left out on purpose of the match: an entry written for an earlier mirror must still
// be found when the mirror address changes.
bool sameSetting(const sources::Change& c, const ToolSetting& s) {
  return c.format == s.format && c.place == s.place && c.section == s.section && c.key == s.key;
}

// The comparison is exact, which is why the default lists carry an address both with and without
// its final slash.
bool contains(const std::vector<std::string>& list, const std::string& v) {
  for (const auto& x : list) {
    if (x == v) return true;
  }
  return false;
}

Result<std::string> goEnvFile() {
  // GOENV names the file when set; "off" turns the file off altogether.
  if (auto g = platform::getEnv("GOENV"); g && !g->empty() && *g != "off") return *g;
  auto dir = platform::userConfigDir();
  if (!dir) return dir;
  return platform::joinPath({*dir, "go", "env"});
}

Result<std::string> cargoConfig() {
  // An empty CARGO_HOME is treated like an unset one. With CARGO_HOME=/opt/cargo the result is
  // /opt/cargo/config.toml.
  std::string home = platform::getEnvOr("CARGO_HOME");
  if (home.empty()) {
    auto h = platform::homeDir();
    if (!h) return h;
    home = platform::joinPath(*h, ".cargo");
  }
  return platform::joinPath(home, "config.toml");
}

}  // namespace

const char* mirrorToolName(MirrorTool t) {
  // The order must follow MirrorTool. These names are also stored in the record and compared by
  // restoreSettings, so renaming one would stop a reset by tool name from finding older entries.
  static const char* names[] = {"npm", "pip", "go", "rust", "flutter"};
  return names[toolIndex(t)];
}

std::string configuredMirror(const sources::Config& c, MirrorTool t) {
  switch (t) {
    case MirrorTool::NPM:
      return c.NPMRegistry;
    case MirrorTool::Pip:
      return c.PipIndexURL;
    case MirrorTool::Go:
      return c.GoProxy;
    case MirrorTool::Rust:
      return c.RustMirror;
    case MirrorTool::Flutter:
      return c.FlutterMirror;
  }
  return {};
}

bool mirrorIsDefault(const sources::Config& c, MirrorTool t) {
  // Compares plain text: choosing the default address explicitly still counts as default, while
  // the same address with an extra slash does not.
  return configuredMirror(c, t) == configuredMirror(sources::defaults(), t);
}

std::optional<MirrorTool> mirrorToolOf(std::string_view key) {
  // Three components share the one npm setting, so a caller going through components can get the
  // same tool more than once.
  if (key == "node" || key == "claude" || key == "codex") return MirrorTool::NPM;
  if (key == "python") return MirrorTool::Pip;
  if (key == "go") return MirrorTool::Go;
  if (key == "rust") return MirrorTool::Rust;
  if (key == "flutter") return MirrorTool::Flutter;
  return std::nullopt;
}

std::string placeText(const std::string& format, const std::string& place, const std::string& key) {
  if (format == "env") return "用户环境变量 " + key;
  return place;
}

// Only works out what should be written and where; nothing is changed here. The order of the list
// matters, because applySettings can make an entry depend on the one before it.
Result<std::vector<ToolSetting>> toolSettings(Host& host, MirrorTool tool,
                                              const std::string& mirrorIn) {
  const std::string mirror = withoutSlash(mirrorIn);
  const std::string name = mirrorToolName(tool);
  std::vector<ToolSetting> out;
  // The returned reference is good only until the next call, since push_back may move the
  // elements.
  auto add = [&](std::string format, std::string place, std::string section, std::string key,
                 std::string value, std::vector<std::string> defaults) -> ToolSetting& {
    out.push_back(ToolSetting{name, std::move(format), std::move(place), std::move(section),
                              std::move(key), std::move(value), std::move(defaults)});
    return out.back();
  };
  switch (tool) {
    case MirrorTool::NPM: {
      auto home = platform::homeDir();
      if (!home) return fail(home.error());
      add("npmrc", platform::joinPath(*home, ".npmrc"), "", "registry", mirror + "/",
          spellings({a::kPublicNPMRegistry}));
      break;
    }
    case MirrorTool::Pip: {
      auto dir = platform::userConfigDir();
      if (!dir) return fail(dir.error());
      const char* file = platform::kWindows ? "pip.ini" : "pip.conf";
      add("ini", platform::joinPath({*dir, "pip", file}), "global", "index-url", mirror,
          spellings({a::kPublicPipIndex}));
      break;
    }
    case MirrorTool::Go: {
      // A value found in this list may be replaced. A plain "direct" is therefore overwritten,
      // while "off" or a company proxy is kept as the user's choice.
      const std::vector<std::string> defaults = {std::string(a::kPublicGoProxy) + ",direct",
                                                 a::kPublicGoProxy, "direct"};
      bool env = false;
      if (host.hasUserEnvironment()) {
        // Before Go is installed there is no `go env -w` to honour the file;
        // a GOPROXY in the user environment wins over the file anyway.
        auto current = host.readUserEnv("GOPROXY");
        // Once we have written GOPROXY to the environment, later calls keep choosing it even after
        // Go is installed, so they find the same record entry. If the variable cannot be read,
        // only the presence of Go decides.
        env = !host.lookPath("go") || (current && current->has_value());
      }
      if (env) {
        add("env", kUserEnvPlace, "", "GOPROXY", mirror + ",direct", defaults);
      } else {
        auto file = goEnvFile();
        if (!file) return fail(file.error());
        add("goenv", *file, "", "GOPROXY", mirror + ",direct", defaults);
      }
      break;
    }
    case MirrorTool::Rust: {
      if (host.hasUserEnvironment()) {
        add("env", kUserEnvPlace, "", "RUSTUP_DIST_SERVER", mirror + a::kRustLayout.distSuffix,
            spellings({a::kPublicRustDist}));
        add("env", kUserEnvPlace, "", "RUSTUP_UPDATE_ROOT", mirror + a::kRustLayout.updateSuffix,
            spellings({a::kPublicRustUpdateRoot}));
      }
      auto file = cargoConfig();
      if (!file) return fail(file.error());
      // No defaults are listed, so any existing replacement that is not ours is kept as the
      // user's.
      add("toml", *file, "source.crates-io", "replace-with", kCargoSource, {});
      add("toml", *file, std::string("source.") + kCargoSource, "registry",
          "sparse+" + mirror + a::kRustLayout.indexSuffix, {})
          .ownPlace = true;
      // This must stay directly behind the "replace-with" entry: applySettings looks only at the
      // setting just before.
      out.back().followsPrevious = true;
      break;
    }
    case MirrorTool::Flutter:
      if (host.hasUserEnvironment()) {
        add("env", kUserEnvPlace, "", "PUB_HOSTED_URL", mirror + a::kFlutterLayout.pubSuffix,
            spellings({a::kPublicPubSite}));
        add("env", kUserEnvPlace, "", "FLUTTER_STORAGE_BASE_URL",
            mirror + a::kFlutterLayout.storageSuffix, spellings({a::kPublicFlutterStorage}));
      }
      break;
  }
  return out;
}

Result<std::optional<std::string>> readSetting(Host& host, const ToolSetting& s) {
  return readValue(host, s.tool, s.format, s.place, s.section, s.key);
}

std::vector<SettingOutcome> applySettings(Host& host, const std::vector<ToolSetting>& settings) {
  std::vector<SettingOutcome> out;
  auto record = sources::LoadRecord();
  // Without a readable record no change could be undone later, so every setting is reported as
  // failed before anything is written.
  if (!record) {
    for (const auto& s : settings)
      out.push_back({SettingOutcome::Failed, s, std::nullopt, record.error().message()});
    return out;
  }
  bool envChanged = false;
  // Tells whether the latest setting ended up holding our value. A skipped setting leaves it
  // false, so further followers in a row would be skipped as well.
  bool previousOurs = true;
  for (const auto& s : settings) {
    if (s.followsPrevious && !previousOurs) {
      out.push_back({SettingOutcome::Skipped, s, std::nullopt, ""});
      continue;
    }
    auto current = readSetting(host, s);
    if (!current) {
      out.push_back({SettingOutcome::Failed, s, std::nullopt, current.error().message()});
      previousOurs = false;
      continue;
    }
    auto entry = record->end();
    for (auto it = record->begin(); it != record->end(); ++it) {
      if (sameSetting(*it, s)) entry = it;
    }
    // An entry counts only while the value is still the one we wrote. If we wrote A and the user
    // has since put B, the entry no longer gives us the right to overwrite.
    const bool recorded = entry != record->end() && *current && *current == entry->written;
    // No entry is added when the wanted value is already there without one, so a reset will not
    // remove a value the user set to the same address.
    if (*current && **current == s.value) {
      out.push_back({SettingOutcome::AlreadySet, s, *current, ""});
      previousOurs = true;
      continue;
    }
    const bool isDefault = !*current || contains(s.defaults, **current);
    if (!recorded && !isDefault && !s.ownPlace) {
      // Someone else's choice now; a record of ours about it is stale.
      if (entry != record->end()) record->erase(entry);
      out.push_back({SettingOutcome::KeptUsers, s, *current, ""});
      previousOurs = false;
      continue;
    }
    // These starting values stand for environment variables, which have no file or section to
    // clean up on reset.
    bool existed = true;
    bool sectionExisted = true;
    // Must be looked up before writeValue, which may create both the file and the section. The
    // answers are recorded so that a reset removes just what we added.
    if (s.format != "env") {
      auto text = readPlace(s.place, &existed);
      if (text && !s.section.empty())
        sectionExisted = sources::sectionPresent(fileFormat(s.format), *text, s.section);
    }
    if (auto w =
            writeValue(host, s.tool, s.format, s.place, s.section, s.key, s.value, false, false);
        !w) {
      out.push_back({SettingOutcome::Failed, s, *current, w.error().message()});
      previousOurs = false;
      continue;
    }
    if (s.format == "env") envChanged = true;
    if (recorded) {
      // Example: the user had the public address, we wrote A and now write B. The entry keeps the
      // public address as previous and holds B as written, so one reset goes all the way back.
      entry->written = s.value;  // what was there before us stays the value to go back to
    } else {
      // A leftover entry no longer describes the file, so a new one starts from the value found
      // now. This keeps one entry per setting.
      if (entry != record->end()) record->erase(entry);
      record->push_back(sources::Change{s.tool, s.format, s.place, s.section, s.key, *current,
                                        s.value, !existed, !sectionExisted});
    }
    out.push_back({SettingOutcome::Written, s, *current, ""});
    previousOurs = true;
  }
  // Announced once after the loop instead of per variable, and also when a later setting failed.
  if (envChanged) host.environmentChanged();
  // Saved even if nothing was written, because stale entries may have been dropped. On failure the
  // new values stay in place, and their outcomes turn to Failed with a message that says so.
  if (auto saved = sources::SaveRecord(*record); !saved) {
    for (auto& o : out) {
      if (o.kind == SettingOutcome::Written) {
        o.kind = SettingOutcome::Failed;
        o.error =
            "已写入，但无法保存修改记录（sources reset 将无法恢复它）：" + saved.error().message();
      }
    }
  }
  return out;
}

Result<std::vector<RestoreOutcome>> restoreSettings(Host& host, std::string_view tool) {
  auto record = sources::LoadRecord();
  if (!record) return fail(record.error());
  std::vector<RestoreOutcome> out;
  std::vector<sources::Change> kept;
  bool envChanged = false;
  // Backwards: a later change may depend on an earlier one in the same file.
  for (auto it = record->rbegin(); it != record->rend(); ++it) {
    // Example: in a new Cargo file, "replace-with" carries the file-created mark and our source
    // table comes second. Going backwards removes the table first; removing "replace-with" then
    // leaves an empty file, which is deleted. The other way round, an empty file would remain.
    const sources::Change& c = *it;
    if (!tool.empty() && c.tool != tool) {
      // Inserting at the front while walking backwards keeps the remaining entries in their
      // original order, which the next reset depends on.
      kept.insert(kept.begin(), c);
      continue;
    }
    auto current = readValue(host, c.tool, c.format, c.place, c.section, c.key);
    if (!current) {
      out.push_back({RestoreOutcome::Failed, c, std::nullopt, current.error().message()});
      // The entry stays in the record so that a later reset can try again.
      kept.insert(kept.begin(), c);
      continue;
    }
    // A value that was removed counts as changed too. The entry is not kept, so later resets leave
    // this setting alone.
    if (!*current || **current != c.written) {
      out.push_back({RestoreOutcome::ChangedSince, c, *current, ""});
      continue;
    }
    // When there was no earlier value, previous is nullopt and the key is removed; the two flags
    // then allow the empty section or file to go with it.
    if (auto w = writeValue(host, c.tool, c.format, c.place, c.section, c.key, c.previous,
                            c.fileCreated, c.sectionCreated);
        !w) {
      out.push_back({RestoreOutcome::Failed, c, *current, w.error().message()});
      kept.insert(kept.begin(), c);
      continue;
    }
    if (c.format == "env") envChanged = true;
    out.push_back({RestoreOutcome::Restored, c, *current, ""});
  }
  if (envChanged) host.environmentChanged();
  // Saved only after the values are back, so no entry leaves the record before its setting has
  // been dealt with.
  if (auto s = sources::SaveRecord(kept); !s) return fail(s.error());
  // Outcomes were gathered backwards; this returns them in the order the changes were made.
  std::reverse(out.begin(), out.end());
  return out;
}

std::string keptHint(const SettingOutcome& o) {
  return std::string(m::kHint) + " " + o.setting.tool + " 已有你自己的设置 " + o.setting.key + "=" +
         o.current.value_or("") + "（" +
         placeText(o.setting.format, o.setting.place, o.setting.key) + "），保持不变。\n";
}

void writeToolMirror(Host& host, MirrorTool tool, Writer& out) {
  auto loaded = sources::Load();
  if (!loaded.status) return;  // the install itself reports a damaged configuration
  auto settings = toolSettings(host, tool, configuredMirror(loaded.config, tool));
  if (!settings) {
    (void)out.write(std::string(m::kHint) + " 未能设置 " + mirrorToolName(tool) + " 的国内源：" +
                    settings.error().message() + "\n");
    return;
  }
  // Settings that were written, already right or skipped stay silent. Each failed setting gets its
  // own line, so a tool with several settings can print several.
  for (const auto& o : applySettings(host, *settings)) {
    if (o.kind == SettingOutcome::KeptUsers) (void)out.write(keptHint(o));
    if (o.kind == SettingOutcome::Failed) {
      (void)out.write(std::string(m::kHint) + " 未能设置 " + o.setting.tool + " 的国内源：" +
                      o.error + "\n");
    }
  }
}

}  // namespace qorin::core

// ---- checking mirrors ----

namespace qorin::core {

namespace {

// Small documents every source of the kind serves: the registry's answer for
// one small package, a simple page, a module's version list, one crate's
// index entry, the SDK release list.
constexpr char kNPMProbePackage[] = "once";
// probeAnswerValid looks for this name followed by "-1.", so a replacement must be a project with
// 1.x files.
constexpr char kPipProbeProject[] = "six";
constexpr char kGoProbeModule[] = "golang.org/x/mod";
// The crates index files a name of four or more letters under its first two and next two
// characters: "cfg-if" lies in cf/g-. The name below must stay the same crate.
constexpr char kCratesProbeEntry[] = "cf/g-/cfg-if";
constexpr char kCratesProbeName[] = "cfg-if";
constexpr char kFlutterReleases[] = "/flutter_infra_release/releases/releases_windows.json";
// 8 MiB for each candidate, so a source that never stops sending cannot fill the memory.
constexpr size_t kProbeBodyLimit = 8 << 20;

}  // namespace

std::string probeURL(const Candidate& c) {
  const std::string base = withoutSlash(c.address);
  switch (c.tool) {
    case MirrorTool::NPM:
      return base + "/" + kNPMProbePackage;
    case MirrorTool::Pip:
      return base + "/" + kPipProbeProject + "/";
    case MirrorTool::Go:
      return base + "/" + kGoProbeModule + "/@v/list";
    case MirrorTool::Rust:
      return (c.isPublic ? base + "/" : base + a::kRustLayout.indexSuffix) + kCratesProbeEntry;
    case MirrorTool::Flutter:
      // The same split as for Rust: a mirror address is a common base for packages and storage, so
      // the storage part is added, while the public address already is the storage site.
      return (c.isPublic ? base : base + a::kFlutterLayout.storageSuffix) + kFlutterReleases;
  }
  return base;
}

bool probeAnswerValid(MirrorTool tool, std::string_view body) {
  switch (tool) {
    case MirrorTool::NPM: {
      auto doc = json::parse(body);
      // A missing name yields an empty default that does not equal the package name, so it is
      // refused without a separate test.
      return doc && doc->is_object() && doc->value("name", json::Value()) == kNPMProbePackage &&
             doc->contains("versions");
    }
    case MirrorTool::Pip:
      // A simple page links the project's files; a portal page does not.
      return containsFold(body, "href=") &&
             containsFold(body, std::string(kPipProbeProject) + "-1.");
    case MirrorTool::Go: {
      int versions = 0;
      for (const auto& line : split(body, "\n")) {
        std::string_view l = trimSpace(line);
        if (l.empty()) continue;
        // A version line looks like "v0.1.0". Blank lines are passed over, but one line with a
        // space, quote or angle bracket, as in an HTML page, rejects the whole answer.
        if (l.front() != 'v' || l.find_first_of(" <>\"") != std::string_view::npos) return false;
        ++versions;
      }
      return versions > 0;
    }
    case MirrorTool::Rust: {
      // An index entry holds one JSON object per line, one for each version, so the body as a
      // whole is not valid JSON. Without a line break, substr takes the entire body.
      std::string_view first = body.substr(0, body.find('\n'));
      auto doc = json::parse(first);
      return doc && doc->is_object() && doc->value("name", json::Value()) == kCratesProbeName;
    }
    case MirrorTool::Flutter: {
      auto doc = json::parse(body);
      return doc && doc->is_object() && doc->contains("base_url") && (*doc)["releases"].is_array();
    }
  }
  return false;
}

std::vector<ProbeResult> probeAll(const std::vector<Candidate>& candidates,
                                  std::chrono::milliseconds limit) {
  // Sized before any thread starts: each worker writes only its own slot, so no lock is needed,
  // and the results keep the order of the candidates.
  std::vector<ProbeResult> results(candidates.size());
  std::vector<std::thread> workers;
  const platform::http::Client client(limit);
  for (size_t i = 0; i < candidates.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the worker runs.
    workers.emplace_back([&, i] {
      ProbeResult& r = results[i];
      r.candidate = candidates[i];
      const auto start = std::chrono::steady_clock::now();
      // Created inside the worker, so each candidate's time starts with its own request.
      const Context ctx = Context::withTimeout(limit);
      auto resp = client.get(ctx, probeURL(candidates[i]));
      std::string body;
      if (!resp) {
        r.error = resp.error().message();
      } else if ((*resp)->status != 200) {
        r.error = "HTTP " + std::to_string((*resp)->status);
      } else {
        char buf[16384];
        for (;;) {
          auto n = (*resp)->read(buf, sizeof buf);
          if (!n) {
            r.error = n.error().message();
            break;
          }
          if (*n == 0) break;
          body.append(buf, *n);
          // Checked after appending, so the body can pass the limit by at most one buffer of 16384
          // bytes.
          if (body.size() > kProbeBodyLimit) {
            r.error = "应答过大";
            break;
          }
        }
        // Content is judged only after a complete read; otherwise a cut-off body would replace the
        // real read error with a message about wrong content.
        if (r.error.empty() && !probeAnswerValid(candidates[i].tool, body))
          r.error = "应答内容不对（可能是错误页或需要登录的网络）";
      }
      // Covers the whole transfer and the check of the body, not just the time until the server
      // first answers.
      r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      r.ok = r.error.empty();
    });
  }
  // The workers use the client, the candidates and the results by reference, so all must finish
  // before this function returns. The wait is that of the slowest candidate, not the sum.
  for (auto& w : workers) w.join();
  return results;
}

MirrorChoices builtInChoices() {
  MirrorChoices c;
  const sources::Config d = sources::defaults();
  auto fill = [&](MirrorTool t, std::vector<std::string> more, std::string pub) {
    // The configured default goes first, with the further mirrors after it; the public address is
    // kept apart because probeURL builds its address differently.
    c.builtIn[toolIndex(t)].push_back(configuredMirror(d, t));
    for (auto& x : more) c.builtIn[toolIndex(t)].push_back(std::move(x));
    c.publicDefault[toolIndex(t)] = std::move(pub);
  };
  auto list = [](const auto& arr) {
    return std::vector<std::string>(std::begin(arr), std::end(arr));
  };
  fill(MirrorTool::NPM, list(a::kMoreNPMMirrors), a::kPublicNPMRegistry);
  fill(MirrorTool::Pip, list(a::kMorePipMirrors), a::kPublicPipIndex);
  fill(MirrorTool::Go, list(a::kMoreGoProxies), a::kPublicGoProxy);
  // Rust has no further mirrors, so its list holds just the default. The public entry is the
  // crates index, the address to which probeURL adds the entry's path.
  fill(MirrorTool::Rust, {}, withoutSlash(a::kPublicCratesIndex));
  fill(MirrorTool::Flutter, list(a::kMoreFlutterMirrors), a::kPublicFlutterStorage);
  return c;
}

}  // namespace qorin::core
