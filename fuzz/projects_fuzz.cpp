// projects.json is read on every launch and rewritten by every add: whatever
// reads must write back to text that reads as the same list, and an add keeps
// the list's rules (newest first, at most 20, one entry per folder and tool).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/casefold.h"
#include "projects/projects.h"

namespace {

bool same(const qorin::projects::Entry& a, const qorin::projects::Entry& b) {
  return a.Path == b.Path && a.Tool == b.Tool && a.LastUsed == b.LastUsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qorin::projects;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto store = decode(in);
  if (!store) return 0;
  const std::string text = encode(*store);
  if (text.empty() || text.back() != '\n') abort();
  auto again = decode(text);
  if (!again) abort();
  if (again->Projects.size() != store->Projects.size()) abort();
  for (size_t i = 0; i < store->Projects.size(); ++i) {
    if (!same(store->Projects[i], again->Projects[i])) abort();
  }
  if (encode(*again) != text) abort();

  // The newest entry: a folder taken from the list itself when there is one,
  // so the replacement rule is exercised.
  Entry fresh{"C:\\新\\Folder", "Folder", "claude", std::nullopt};
  if (!store->Projects.empty()) {
    const Entry& e = store->Projects[store->Projects.size() / 2];
    fresh.Path = e.Path;
    fresh.Tool = e.Tool;
  }
  const auto next = withNewest(store->Projects, fresh);
  if (next.empty() || next.size() > kMaxEntries || !same(next.front(), fresh)) abort();
  size_t from = 0;
  for (size_t i = 1; i < next.size(); ++i) {
    if (next[i].Tool == fresh.Tool && qorin::casefold::equalFold(next[i].Path, fresh.Path)) abort();
    // The others keep their order.
    while (from < store->Projects.size() && !same(store->Projects[from], next[i])) ++from;
    if (from == store->Projects.size()) abort();
    ++from;
  }
  return 0;
}
