// Several `qorin projects add` processes at once, as the desktop program and a
// console can start them: the last writer may win, but projects.json is always
// a whole, readable list of entries that were really added.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "projects/projects.h"
#include "support/testutil.h"

namespace qorin::projects {
namespace {

TEST(ProjectsConcurrency, SimultaneousAddsNeverBreakTheFile) {
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  constexpr int kProcesses = 4, kAdds = 4;
  std::set<std::string> added;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kAdds; ++i) {
      const std::string dir =
          platform::joinPath(home.path(), "p" + std::to_string(p) + "-" + std::to_string(i));
      ASSERT_TRUE(platform::mkdirAll(dir));
      added.insert(dir);
    }
  }
  std::vector<std::string> failures(kProcesses);
  std::vector<std::thread> runners;
  for (int p = 0; p < kProcesses; ++p) {
    runners.emplace_back([&, p] {
      for (int i = 0; i < kAdds; ++i) {
        platform::Command cmd;
        cmd.program = testing::qorinExe();
        cmd.args = {
            "projects", "add",
            platform::joinPath(home.path(), "p" + std::to_string(p) + "-" + std::to_string(i))};
        cmd.out = platform::OutMode::Capture;
        cmd.err = platform::OutMode::Capture;
        auto st = platform::run(cmd);
        if (!st) {
          failures[p] += st.error().message() + "\n";
        } else if (st->code != 0) {
          failures[p] += st->errOutput;
        }
      }
    });
  }
  for (auto& t : runners) t.join();

  for (const auto& f : failures) {
    // A reader never meets a partial file, so nobody fails to parse it.
    EXPECT_EQ(f.find("JSON"), std::string::npos) << f;
#ifndef _WIN32
    EXPECT_EQ(f, "");  // rename(2) replaces atomically; every add succeeds
#endif
  }
  auto list = List();
  ASSERT_TRUE(list.has_value()) << list.error().message();
  ASSERT_FALSE(list->empty());
  std::set<std::string> seen;
  for (const auto& e : *list) {
    EXPECT_TRUE(added.contains(e.Path)) << e.Path;
    EXPECT_TRUE(seen.insert(e.Path).second) << "duplicate " << e.Path;
    EXPECT_EQ(e.Tool, "claude");
  }
  // Nothing but the list is left behind (NAME.tmp only after a failed rename).
  const auto entries = platform::readDir(platform::joinPath(home.path(), ".qorin"));
  ASSERT_TRUE(entries.has_value());
  for (const auto& e : *entries) {
    EXPECT_TRUE(e.name == "projects.json" || e.name == "projects.json.tmp") << e.name;
  }
}

}  // namespace
}  // namespace qorin::projects
