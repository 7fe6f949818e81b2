// device.json is shared by both programs and may be damaged by anything: the
// identity read from it is never empty, and once read it stays the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "backend/backend.h"
#include "base/json.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace {

std::string dataDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qorin-fuzz-XXXXXX";
    std::string home = mkdtemp(tmpl);
    (void)qorin::platform::setEnv("HOME", home);
    (void)qorin::platform::mkdirAll(home + "/.qorin");
    return home + "/.qorin";
  }();
  return dir;
}

bool uuidShaped(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (s[i] == '-')) return false;
    if (!dash && !((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string file = dataDir() + "/device.json";
  if (!qorin::platform::writeFile(file, in)) abort();
  auto first = qorin::backend::deviceID();
  if (!first || first->id.empty()) abort();

  // A well-formed record is taken as it is.
  if (auto v = qorin::json::parse(in); v && v->is_object()) {
    auto id = v->find("id");
    auto seen = v->find("first_seen");
    if (id != v->end() && id->is_string() && !id->get<std::string>().empty() && seen != v->end() &&
        seen->is_string()) {
      if (first->id != id->get<std::string>() || first->firstSeen != seen->get<std::string>())
        abort();
    }
  }
  // Whatever was read or newly made is what the next run reads.
  auto second = qorin::backend::deviceID();
  if (!second || second->id != first->id || second->firstSeen != first->firstSeen) abort();
  if (qorin::platform::readFile(file).value_or("") != in && !uuidShaped(first->id)) abort();
  return 0;
}
