// Update hooks for the updater's tests: they record what the updater shows,
// logs and starts, the package goes to a fresh temporary folder, and no
// proxy from the environment stands between the test and its local server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/strings.h"
#include "desktop/updater.h"
#include "platform/fs.h"
#include "support/testutil.h"

namespace qorin::desktop {

struct RecordedUpdate {
  RecordedUpdate() {
    using namespace std::chrono_literals;
    hooks.versionText = "0.1.0";
    hooks.versionCode = 1;
    hooks.backendURL = "https://backend.example/api/";
    hooks.tempDir = temp.path();
    hooks.pauseBeforeQuit = 10ms;
    hooks.publish = [this](std::string t) { pane.push_back(std::move(t)); };
    hooks.log = [this](std::string_view m) { log.emplace_back(m); };
    hooks.quit = [this] { ++quits; };
    hooks.startInstaller = [this](const std::string& p) -> Status {
      installed.push_back(p);
      installedBytes = platform::readFile(p).value_or("<missing>");
      // While the installer starts, nothing may move the checked package away.
      removableAtStart = platform::renameReplace(p, p + ".moved").has_value();
      if (removableAtStart) (void)platform::renameReplace(p + ".moved", p);
      return installerResult;
    };
    hooks.now = [this] { return now; };
  }
  // The hooks point back here.
  RecordedUpdate(const RecordedUpdate&) = delete;
  RecordedUpdate& operator=(const RecordedUpdate&) = delete;

  std::vector<std::string> tempEntries() const {
    std::vector<std::string> names;
    if (auto entries = platform::readDir(temp.path())) {
      for (const auto& e : *entries) names.push_back(e.name);
    }
    return names;
  }
  std::string logText() const { return join(log, "\n"); }

  testing::EnvGuard env{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  testing::TempDir temp;
  UpdateHooks hooks;
  std::vector<std::string> pane, log;
  std::vector<std::string> installed;  // the paths the installer was started with
  std::string installedBytes;          // what the last of them held at that moment
  Status installerResult = ok();
  int quits = 0;
  bool removableAtStart = false;
  int64_t now = 1800000000;
};

}  // namespace qorin::desktop
