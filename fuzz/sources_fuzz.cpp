// config.json is edited by users: any content must load without a crash, and
// what loads must survive a save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "sources/sources.h"

namespace {
std::string configHome() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qorin-fuzz-XXXXXX";
    std::string d = mkdtemp(tmpl);
    (void)qorin::platform::setEnv("XDG_CONFIG_HOME", d);
    (void)qorin::platform::mkdirAll(d + "/quillmoor");
    return d;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = configHome() + "/quillmoor/config.json";
  (void)qorin::platform::writeFile(file, std::string(reinterpret_cast<const char*>(data), size));
  auto first = qorin::sources::Load();
  if (first.config.NPMRegistry.empty() || first.config.PipIndexURL.empty()) abort();
  if (!first.status) return 0;
  if (!qorin::sources::Save(first.config)) abort();
  auto second = qorin::sources::Load();
  if (!second.status) abort();
  if (qorin::sources::encode(second.config) != qorin::sources::encode(first.config)) abort();
  return 0;
}
