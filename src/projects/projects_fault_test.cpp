// projects.json through failures: a step of the write that fails returns the
// error and keeps the list as it was; a full disk is reported the same way.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/path.h"
#include "projects/projects.h"
#include "support/testutil.h"

namespace qorin::projects {
namespace {

using platform::fsfault::Op;

class ProjectsFault : public ::testing::Test {
 protected:
  // Declared before env, whose initialiser calls home.path(); destruction runs the other way, so
  // env goes before the folder does.
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  std::string dir() const { return platform::joinPath(home.path(), ".qorin"); }
  std::string file() const { return platform::joinPath(dir(), "projects.json"); }
  std::string folder(const char* name) const { return platform::joinPath(home.path(), name); }
};

TEST_F(ProjectsFault, FailedStepKeepsTheList) {
  struct Step {
    const char* name;
    Op op;
    // How many calls of op succeed before the fault: Rename with 0 fails the first rename, with 1
    // the second.
    int skip;
    // Whether the step leaves projects.json.tmp behind, which is expected only once the first
    // rename has succeeded.
    bool tmpAllowed;
  };
  const Step steps[] = {
      {"create", Op::Create, 0, false},
      {"write", Op::Write, 0, false},
      {"flush", Op::Sync, 0, false},
      {"close", Op::Close, 0, false},
      {"rename to .tmp", Op::Rename, 0, false},
      {"final rename", Op::Rename, 1, true},
  };
  ASSERT_TRUE(Add(folder("first"), "claude"));
  const std::string before = testing::readText(file());
  for (const auto& step : steps) {
    {
      // The inner block ends the fault before the checks below read the file and list the folder.
      platform::fsfault::Scope fault(step.op, Error("注入的故障"), step.skip);
      auto s = Add(folder("second"), "codex");
      ASSERT_FALSE(s.has_value()) << step.name;
      EXPECT_EQ(s.error().message(), "注入的故障") << step.name;
    }
    EXPECT_EQ(testing::readText(file()), before) << step.name;
    auto list = List();
    ASSERT_TRUE(list.has_value()) << step.name;
    ASSERT_EQ(list->size(), 1u) << step.name;
    EXPECT_EQ(testing::exists(file() + ".tmp"), step.tmpAllowed) << step.name;
    auto entries = platform::readDir(dir());
    ASSERT_TRUE(entries.has_value());
    // Two entries are the list and its .tmp file; one is the list alone.
    EXPECT_EQ(entries->size(), step.tmpAllowed ? 2u : 1u) << step.name;
    // A leftover would spoil the entry count for a step run after this one.
    if (step.tmpAllowed) (void)platform::removeFile(file() + ".tmp");
  }
}

TEST_F(ProjectsFault, DataFolderThatCannotBeCreatedIsReported) {
  // With no file yet, List gives an empty list, so addAt gets as far as mkdirAll and returns its
  // error.
  platform::fsfault::Scope fault(Op::Mkdir, Error("注入的故障"), 0, -1);
  auto s = Add(folder("first"), "claude");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "注入的故障");
  EXPECT_FALSE(platform::dirExists(dir()));
}

TEST_F(ProjectsFault, FullDiskLosesNothing) {
  ASSERT_TRUE(Add(folder("first"), "claude"));
  const std::string before = testing::readText(file());
  // This fault has to last beyond one call, because both adds in the loop must run into it.
  platform::fsfault::Scope full(Op::Write, Error("write projects.json: 磁盘空间不足"), 0, -1);
  for (const char* tool : {"claude", "codex"}) {
    auto s = Add(folder("second"), tool);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), "write projects.json: 磁盘空间不足");
  }
  EXPECT_EQ(testing::readText(file()), before);
  auto entries = platform::readDir(dir());
  ASSERT_TRUE(entries.has_value());
  // A failed write leaves no .tmp file next to the list.
  EXPECT_EQ(entries->size(), 1u);
}

}  // namespace
}  // namespace qorin::projects
