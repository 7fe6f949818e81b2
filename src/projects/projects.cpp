/*
 * Keeps a JSON list of folder and tool pairs with the most recently added first. Adding is a read,
 * change and write of the whole file: addAt gets the old entries from List, puts the new one in
 * front with withNewest, and hands encode's text to an atomic write. A read or decode error ends
 * that chain before anything is written. Order comes from position in the file alone; the stored
 * times are not compared.
 */
#include "projects/projects.h"

#include "base/casefold.h"
#include "base/json.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::projects {

namespace {

// What a reader of this format writes for a time that was never set.
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

Error typeError(std::string_view what) { return Error("JSON 格式错误：" + std::string(what)); }

// A text member: absent or null leaves it empty, anything but text is an error.
Status readText(const json::Value& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return ok();
  if (!it->is_string()) return fail(typeError(std::string("成员 ") + key + " 不是文本"));
  out = it->get<std::string>();
  return ok();
}

// A null element becomes a blank entry, while a wrong type is an error. Members with other names
// are not looked at, so they do not reach the Entry.
Result<Entry> decodeEntry(const json::Value& v) {
  Entry e;
  if (v.is_null()) return e;
  if (!v.is_object()) return fail(typeError("projects 的元素不是对象"));
  if (auto s = readText(v, "path", e.Path); !s) return fail(s.error());
  if (auto s = readText(v, "name", e.Name); !s) return fail(s.error());
  if (auto s = readText(v, "tool", e.Tool); !s) return fail(s.error());
  auto it = v.find("last_used");
  if (it == v.end() || it->is_null()) return e;
  if (!it->is_string()) return fail(typeError("last_used 不是 RFC 3339 时间"));
  const std::string& text = it->get_ref<const std::string&>();
  // Checked before parsing so that the zero time becomes nullopt, which encode turns back into the
  // same text.
  if (text == kZeroTime) return e;
  auto t = timefmt::parseRFC3339(text);
  if (!t) return fail(t.error());
  e.LastUsed = *t;
  return e;
}

}  // namespace

Result<std::string> Path() {
  auto dir = platform::dataDir();
  if (!dir) return fail(dir.error());
  return platform::joinPath(*dir, "projects.json");
}

Result<Store> decode(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  Store store;
  if (doc->is_null()) return store;
  if (!doc->is_object()) return fail(typeError("顶层不是对象"));
  auto it = doc->find("projects");
  if (it == doc->end() || it->is_null()) return store;
  if (!it->is_array()) return fail(typeError("projects 不是数组"));
  for (const auto& item : *it) {
    auto e = decodeEntry(item);
    // One bad element fails the whole decode; skipping it would let the next add write the list
    // back without it.
    if (!e) return fail(e.error());
    store.Projects.push_back(std::move(*e));
  }
  return store;
}

std::string encode(const Store& store) {
  json::Ordered list = json::Ordered::array();
  for (const auto& e : store.Projects) {
    json::Ordered item = json::Ordered::object();
    item["path"] = e.Path;
    item["name"] = e.Name;
    item["tool"] = e.Tool;
    item["last_used"] = e.LastUsed ? timefmt::rfc3339NanoUTC(*e.LastUsed) : std::string(kZeroTime);
    list.push_back(std::move(item));
  }
  json::Ordered doc = json::Ordered::object();
  doc["projects"] = std::move(list);
  return json::encode(doc, 2) + "\n";
}

Result<std::vector<Entry>> List() {
  auto path = Path();
  if (!path) return fail(path.error());
  auto text = platform::readFile(*path);
  if (!text) {
    // Only a missing file counts as empty. Another read error must reach addAt, which would
    // otherwise write a list holding just the new entry.
    if (text.error().kind() == ErrorKind::NotFound) return std::vector<Entry>{};
    return fail(text.error());
  }
  auto store = decode(*text);
  if (!store) return fail(store.error());
  return std::move(store->Projects);
}

std::vector<Entry> withNewest(const std::vector<Entry>& old, Entry entry) {
  std::vector<Entry> out;
  out.reserve(kMaxEntries);
  out.push_back(std::move(entry));
  // Taken from out.front() because entry has been moved from.
  const std::string path = out.front().Path, tool = out.front().Tool;
  for (const auto& e : old) {
    // Windows file names ignore letter case, so C:\Work and c:\work are one
    // folder; the same folder with the other agent is a separate entry.
    if (e.Tool == tool && casefold::equalFold(e.Path, path)) continue;
    // With 20 old entries and no match, the new one plus the first 19 fill the list and the last
    // is dropped; with one match, all 19 others fit.
    if (out.size() >= kMaxEntries) continue;
    out.push_back(e);
  }
  return out;
}

Status addAt(std::string_view path, std::string_view tool, timefmt::TimePoint now) {
  auto file = Path();
  if (!file) return fail(file.error());
  // A damaged file blocks recording: replacing it would silently drop the
  // user's list.
  auto old = List();
  if (!old) return fail(old.error());
  Entry e{std::string(path), platform::baseName(path), std::string(tool), now};
  Store store{withNewest(*old, std::move(e))};
  // On the first add the data folder may not exist yet, and the write needs it.
  if (auto s = platform::mkdirAll(platform::dirName(*file), 0700); !s) return s;
  return platform::writeFileAtomic(*file, encode(store), 0600);
}

Status Add(std::string_view path, std::string_view tool) {
  return addAt(path, tool, timefmt::now());
}

}  // namespace qorin::projects
