/*
 * Saves a list of setting changes as JSON in the data folder and loads it again. SaveRecord writes
 * the whole list it is given, so a caller who wants to keep earlier changes has to pass them along
 * with the new ones. LoadRecord returns either every stored change or an error, not a part of the
 * list.
 */
#include "sources/record.h"

#include "base/json.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::sources {

Result<std::string> RecordPath() {
  auto dir = platform::dataDir();
  if (!dir) return dir;
  return platform::joinPath(*dir, "mirror-settings.json");
}

Result<std::vector<Change>> LoadRecord() {
  auto path = RecordPath();
  if (!path) return fail(path.error());
  auto data = platform::readFile(*path);
  if (!data) {
    if (data.error().kind() == ErrorKind::NotFound) return std::vector<Change>{};
    return fail(data.error());
  }
  auto doc = json::parseOrdered(*data);
  // One message for every kind of damage: it names the file and asks the user to delete it and try
  // again.
  auto damaged = [&] { return fail(Error("镜像设置记录 " + *path + " 已损坏，请删除它后重试")); };
  // The order matters: the document must have parsed and be an object before a member can be
  // looked up in it.
  if (!doc || !doc->is_object() || !(*doc)["changes"].is_array()) return damaged();
  std::vector<Change> out;
  for (const auto& item : (*doc)["changes"]) {
    if (!item.is_object()) return damaged();
    Change c;
    auto text = [&](const char* key, std::string& dst) {
      auto it = item.find(key);
      if (it == item.end() || !it->is_string()) return false;
      dst = it->get<std::string>();
      return true;
    };
    // These six must be present as text, though they may be empty; the first that is not ends the
    // load.
    if (!text("tool", c.tool) || !text("format", c.format) || !text("place", c.place) ||
        !text("section", c.section) || !text("key", c.key) || !text("written", c.written))
      return damaged();
    // Null or absent stays nullopt, which is different from a setting that held an empty text.
    if (auto it = item.find("previous"); it != item.end() && it->is_string())
      c.previous = it->get<std::string>();
    if (auto it = item.find("file_created"); it != item.end() && it->is_boolean())
      c.fileCreated = it->get<bool>();
    if (auto it = item.find("section_created"); it != item.end() && it->is_boolean())
      c.sectionCreated = it->get<bool>();
    out.push_back(std::move(c));
  }
  return out;
}

Status SaveRecord(const std::vector<Change>& changes) {
  auto path = RecordPath();
  if (!path) return fail(path.error());
  if (changes.empty()) {
    // A file that is already gone counts as success, so saving an empty record twice works.
    auto s = platform::removeFile(*path);
    if (!s && s.error().kind() != ErrorKind::NotFound) return s;
    return ok();
  }
  json::Ordered list = json::Ordered::array();
  for (const auto& c : changes) {
    json::Ordered item = json::Ordered::object();
    item["tool"] = c.tool;
    item["format"] = c.format;
    item["place"] = c.place;
    item["section"] = c.section;
    item["key"] = c.key;
    // Null is written for a setting that was absent, so LoadRecord can tell it from "".
    item["previous"] = c.previous ? json::Ordered(*c.previous) : json::Ordered(nullptr);
    item["written"] = c.written;
    item["file_created"] = c.fileCreated;
    item["section_created"] = c.sectionCreated;
    list.push_back(std::move(item));
  }
  json::Ordered doc = json::Ordered::object();
  doc["changes"] = std::move(list);
  if (auto s = platform::mkdirAll(platform::dirName(*path), 0700); !s) return s;
  return platform::writeFileAtomic(*path, json::encode(doc, 2) + "\n", 0600);
}

}  // namespace qorin::sources
