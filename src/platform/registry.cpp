/*
 * Decides whether PATH entries name the same folder, and merges missing entries into a PATH text.
 * Both public functions compare the keys made by pathKey, so matching is purely textual: ".." is
 * not resolved and the disk is not consulted. appendMissingPathEntries compares entries as
 * written, while pathEntryNames also tries the entry with its variables expanded.
 */
#include "base/strings.h"
#include "platform/env.h"
#include "platform/registry.h"

namespace qorin::platform {

namespace {

std::string pathKey(std::string_view entry) {
  std::string_view e = trimSpace(entry);
  if (e.size() >= 2 && e.front() == '"' && e.back() == '"')
    e = trimSpace(e.substr(1, e.size() - 2));
  // "C:\Go\bin\" and "C:\Go\bin" name the same folder; a bare drive root keeps its backslash.
  while (e.size() > 3 && (e.back() == '\\' || e.back() == '/')) e.remove_suffix(1);
  return toLower(e);
}

// "%NAME%" parts replaced by this process's variables; an unknown name, or
// a lone "%", stays as written (what Windows does too).
std::string expandVariables(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find('%', i);
    size_t close = open == std::string_view::npos ? open : s.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(s.substr(i, open - i));
    auto value = close > open + 1 ? getEnv(s.substr(open + 1, close - open - 1)) : std::nullopt;
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      // Only the opening "%" is copied, so the closing one can open the next name: with X set to
      // v, "100%%X%" becomes "100%v".
      out += '%';
      i = open + 1;
    }
  }
  out.append(s.substr(i));
  return out;
}

}  // namespace

bool pathEntryNames(std::string_view entry, std::string_view folder) {
  const std::string want = pathKey(folder);
  // Without this, an empty folder would match an empty entry.
  if (want.empty()) return false;
  return pathKey(entry) == want || pathKey(expandVariables(entry)) == want;
}

std::string appendMissingPathEntries(std::string_view path,
                                     const std::vector<std::string>& entries) {
  std::vector<std::string> keys;
  for (const auto& e : split(path, ";")) {
    if (!trimSpace(e).empty()) keys.push_back(pathKey(e));
  }
  std::string out(path);
  for (const auto& e : entries) {
    if (trimSpace(e).empty()) continue;
    std::string key = pathKey(e);
    bool present = false;
    for (const auto& k : keys) {
      if (k == key) {
        present = true;
        break;
      }
    }
    if (present) continue;
    if (!out.empty() && out.back() != ';') out += ';';
    out += e;
    // Recording the new key also drops duplicates within `entries`; the first spelling wins.
    keys.push_back(std::move(key));
  }
  return out;
}

}  // namespace qorin::platform
