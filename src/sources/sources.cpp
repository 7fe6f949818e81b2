/*
 * Loads and saves the mirror settings, with built-in values for whatever the file leaves out. Load
 * starts from defaults, lets decodeInto overwrite members from the file, then replaces mirror
 * values that are empty. Save does the reverse through encode, which leaves out some values equal
 * to their defaults. Members the code does not know travel from decodeInto to encode in the Extra
 * objects, so a caller that changes settings should edit a loaded Config and not build a new one.
 */
#include "sources/sources.h"

#include "base/json.h"
#include "base/strings.h"
#include "catalog/addresses.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::sources {

// Sets the five mirror values only; DownloadSources and Extra start empty.
Config defaults() {
  namespace a = catalog::addresses;
  Config c;
  c.NPMRegistry = a::kDefaultNPMRegistry;
  c.PipIndexURL = a::kDefaultPipIndex;
  c.GoProxy = a::kDefaultGoProxy;
  c.RustMirror = a::kDefaultRustMirror;
  c.FlutterMirror = a::kDefaultFlutterMirror;
  return c;
}

Result<std::string> Path() {
  auto dir = platform::userConfigDir();
  if (!dir) return dir;
  return platform::joinPath({*dir, "quillmoor", "config.json"});
}

namespace {

// Decodes into `c` member by member, so what was read before a type error
// stays (as a streaming decoder leaves it). Unknown keys are kept aside for
// the next save; null leaves the pre-filled value.
Status decodeInto(const json::Ordered& doc, Config& c) {
  if (doc.is_null()) return ok();
  if (!doc.is_object()) return fail("JSON 格式错误：配置文件不是对象");
  // Unknown members are copied to be written back, and a copy recurses once
  // per level.
  if (!json::withinDepth(doc)) return fail(json::kTooDeepMessage);
  // Null leaves dst as it was: a mirror keeps its default and a field of a new Source stays empty.
  // Any other type than text is an error that names the key.
  auto text = [](const json::Ordered& v, std::string& dst, const char* key) -> Status {
    if (v.is_null()) return ok();
    if (!v.is_string()) return fail(std::string("JSON 格式错误：") + key + " 不是文本");
    dst = v.get<std::string>();
    return ok();
  };
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // Keys match ignoring ASCII letter case, as the file's other readers do.
    const std::string k = asciiLower(it.key());
    const auto& v = it.value();
    if (k == "npm_registry") {
      if (auto s = text(v, c.NPMRegistry, "npm_registry"); !s) return s;
    } else if (k == "pip_index_url") {
      if (auto s = text(v, c.PipIndexURL, "pip_index_url"); !s) return s;
    } else if (k == "go_proxy") {
      if (auto s = text(v, c.GoProxy, "go_proxy"); !s) return s;
    } else if (k == "rust_mirror") {
      if (auto s = text(v, c.RustMirror, "rust_mirror"); !s) return s;
    } else if (k == "flutter_mirror") {
      if (auto s = text(v, c.FlutterMirror, "flutter_mirror"); !s) return s;
    } else if (k == "download_sources") {
      if (v.is_null()) {
        // Unlike a text member, a null list does overwrite: it empties what was read before.
        c.DownloadSources.clear();
        continue;
      }
      if (!v.is_array()) return fail("JSON 格式错误：download_sources 不是数组");
      // Keys differing only in letter case can both occur, such as "download_sources" and
      // "Download_Sources". Clearing first makes the later list replace the earlier one instead of
      // adding to it.
      c.DownloadSources.clear();
      for (const auto& item : v) {
        Source s;
        // A null element still adds a Source, with all its fields empty.
        if (!item.is_null()) {
          if (!item.is_object()) return fail("JSON 格式错误：download_sources 的元素不是对象");
          for (auto f = item.begin(); f != item.end(); ++f) {
            const std::string fk = asciiLower(f.key());
            // Picks the field to fill by the lowercased key; nullptr marks an unknown member,
            // which is kept below under its original spelling.
            std::string* dst = fk == "name"     ? &s.Name
                               : fk == "url"    ? &s.URL
                               : fk == "sha256" ? &s.SHA256
                                                : nullptr;
            if (dst) {
              if (auto st = text(f.value(), *dst, f.key().c_str()); !st) return st;
            } else {
              s.Extra[f.key()] = f.value();
            }
          }
        }
        c.DownloadSources.push_back(std::move(s));
      }
    } else {
      // Stored under the key as the file spells it, not the lowercased k, so a save writes the
      // same name back.
      c.Extra[it.key()] = v;
    }
  }
  return ok();
}

}  // namespace

LoadResult Load() {
  // Filled with defaults before anything can fail, so the early returns below hand back a filled
  // config along with the error.
  LoadResult res{defaults(), ok()};
  auto path = Path();
  if (!path) {
    res.status = fail(path.error());
    return res;
  }
  auto data = platform::readFile(*path);
  if (!data) {
    // A missing file is the normal first-run case: the defaults are returned with an ok status.
    if (data.error().kind() != ErrorKind::NotFound) res.status = fail(data.error());
    return res;
  }
  auto doc = json::parseOrdered(*data);
  if (!doc) {
    res.status = fail(doc.error());
    return res;
  }
  if (auto s = decodeInto(*doc, res.config); !s) {
    res.status = s;
    return res;
  }
  // An empty text in the file counts as not set: "npm_registry": "" loads as the default registry.
  // The same goes for the four below.
  if (res.config.NPMRegistry.empty()) res.config.NPMRegistry = defaults().NPMRegistry;
  if (res.config.PipIndexURL.empty()) res.config.PipIndexURL = defaults().PipIndexURL;
  if (res.config.GoProxy.empty()) res.config.GoProxy = defaults().GoProxy;
  if (res.config.RustMirror.empty()) res.config.RustMirror = defaults().RustMirror;
  if (res.config.FlutterMirror.empty()) res.config.FlutterMirror = defaults().FlutterMirror;
  return res;
}

namespace {

// Known keys were written first and win over an unknown one of the same name.
void keepExtra(json::Ordered& doc, const json::Ordered& extra) {
  if (!extra.is_object()) return;
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    // Names are compared exactly here, letter case included.
    if (!doc.contains(it.key())) doc[it.key()] = it.value();
  }
}

}  // namespace

std::string encode(const Config& c) {
  json::Ordered doc = json::Ordered::object();
  // These two are written even when they hold their defaults, unlike the three mirrors below.
  doc["npm_registry"] = c.NPMRegistry;
  doc["pip_index_url"] = c.PipIndexURL;
  const Config d = defaults();
  // A skipped value is not lost: Load starts from the same defaults, so a GoProxy equal to
  // d.GoProxy gets no go_proxy key and reads back unchanged. An empty value is skipped too and
  // loads as the default.
  auto unlessDefault = [&](const char* key, const std::string& v, const std::string& def) {
    if (!v.empty() && v != def) doc[key] = v;
  };
  unlessDefault("go_proxy", c.GoProxy, d.GoProxy);
  unlessDefault("rust_mirror", c.RustMirror, d.RustMirror);
  unlessDefault("flutter_mirror", c.FlutterMirror, d.FlutterMirror);
  // An empty list gets no key at all; reading such a file gives an empty list again.
  if (!c.DownloadSources.empty()) {
    json::Ordered list = json::Ordered::array();
    for (const auto& s : c.DownloadSources) {
      json::Ordered item = json::Ordered::object();
      item["name"] = s.Name;
      item["url"] = s.URL;
      if (!s.SHA256.empty()) item["sha256"] = s.SHA256;
      // Added after name, url and sha256, so unknown members follow them within each source.
      keepExtra(item, s.Extra);
      list.push_back(std::move(item));
    }
    doc["download_sources"] = std::move(list);
  }
  keepExtra(doc, c.Extra);
  return json::encode(doc, 2);
}

Status Save(const Config& c) {
  auto path = Path();
  if (!path) return fail(path.error());
  // The folder may not exist before the first save. Both it and the file are created for the owner
  // only.
  if (auto s = platform::mkdirAll(platform::dirName(*path), 0700); !s) return s;
  return platform::writeFileAtomic(*path, encode(c), 0600);
}

}  // namespace qorin::sources
