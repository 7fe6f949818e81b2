// The outside world as the commands see it: program lookup on PATH and child
// processes. Tests substitute a recording fake; the real one is the platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/mirror.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace qorin::core {

class Host {
 public:
  virtual ~Host() = default;
  virtual Result<std::string> lookPath(std::string_view name);
  virtual Result<platform::ExitStatus> run(const platform::Command& cmd);
  virtual Status startDetached(const platform::Command& cmd);
  // Picks up PATH entries that installers wrote to the registry since this
  // process started (Windows; nothing elsewhere).
  virtual void refreshPath();
  // Tells running programs that the user's environment in the registry changed.
  virtual void environmentChanged();
  // The user's own Path value in the registry, read and written as stored.
  virtual Result<platform::UserPathValue> readUserPath();
  virtual Status writeUserPath(const platform::UserPathValue& v);
  // The user environment of the registry (Windows only): its other values,
  // which programs started later receive. A write also sets (or removes) the
  // variable in this process, so the tools this run starts see it.
  virtual bool hasUserEnvironment();
  virtual Result<std::optional<std::string>> readUserEnv(std::string_view name);
  virtual Status writeUserEnv(std::string_view name, const std::optional<std::string>& value);
  // The pinned release of a component with its sources, when this build
  // installs it from a mirror (Windows; a development build may read the
  // rows from a test file instead of the table).
  virtual Result<std::optional<MirrorRelease>> mirrorRelease(std::string_view key);
};

Host& systemHost();

}  // namespace qorin::core
