// A write of a user's file that fails at any step keeps the previous file and
// leaves no partial temporary file; only a failed final rename may leave the
// whole new document beside it as NAME.tmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::platform {
namespace {

using fsfault::Op;

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = readDir(dir);
  EXPECT_TRUE(entries.has_value());
  if (entries) {
    for (const auto& e : *entries) out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Step {
  const char* name;
  Op op;
  int skip;
  bool leavesTmp;  // the documented leftover of a failed final rename
};

constexpr Step kSteps[] = {
    {"create", Op::Create, 0, false},
    {"write", Op::Write, 0, false},
    {"flush", Op::Sync, 0, false},
    {"close", Op::Close, 0, false},
    {"rename to NAME.tmp", Op::Rename, 0, false},
    {"rename over NAME", Op::Rename, 1, true},
};

TEST(FsFault, FailedStepKeepsThePreviousFile) {
  for (const auto& step : kSteps) {
    testing::TempDir dir;
    const std::string target = dir.file("projects.json");
    ASSERT_TRUE(writeFileAtomic(target, "old\n"));
    {
      fsfault::Scope fault(step.op, Error("注入的故障"), step.skip);
      auto s = writeFileAtomic(target, "new\n");
      ASSERT_FALSE(s.has_value()) << step.name;
      EXPECT_NE(s.error().message().find("注入的故障"), std::string::npos) << step.name;
      EXPECT_EQ(fsfault::failures(), 1) << step.name;
    }
    EXPECT_EQ(*readFile(target), "old\n") << step.name;
    if (step.leavesTmp) {
      EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"projects.json", "projects.json.tmp"}))
          << step.name;
      EXPECT_EQ(*readFile(target + ".tmp"), "new\n") << step.name;
    } else {
      EXPECT_EQ(names(dir.path()), std::vector<std::string>{"projects.json"}) << step.name;
    }
    // The next write succeeds and cleans up after the failed one.
    ASSERT_TRUE(writeFileAtomic(target, "next\n")) << step.name;
    EXPECT_EQ(*readFile(target), "next\n") << step.name;
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"projects.json"}) << step.name;
  }
}

TEST(FsFault, FullDiskFailsEveryWriteAndLosesNothing) {
  testing::TempDir dir;
  const std::string target = dir.file("config.json");
  ASSERT_TRUE(writeFileAtomic(target, "{\"a\":1}"));
  fsfault::Scope full(Op::Write, Error("write: 磁盘空间不足"), 0, -1);
  for (int i = 0; i < 3; ++i) {
    auto s = writeFileAtomic(target, std::string(100000, 'x'));
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), "write: 磁盘空间不足");
  }
  EXPECT_EQ(fsfault::failures(), 3);
  EXPECT_EQ(*readFile(target), "{\"a\":1}");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(FsFault, FailedFolderCreationIsReported) {
  testing::TempDir dir;
  const std::string deep = joinPath({dir.path(), "a", "b"});
  {
    fsfault::Scope fault(Op::Mkdir, Error("注入的故障"), 1);
    auto s = mkdirAll(deep);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), "注入的故障");
  }
  EXPECT_TRUE(dirExists(joinPath(dir.path(), "a")));
  EXPECT_FALSE(dirExists(deep));
  EXPECT_TRUE(mkdirAll(deep));
}

TEST(FsFault, DisarmedSeamChangesNothing) {
  testing::TempDir dir;
  fsfault::arm(Op::Write, Error("x"), 0, 1);
  fsfault::disarm();
  EXPECT_TRUE(writeFileAtomic(dir.file("f"), "data"));
  EXPECT_EQ(fsfault::failures(), 0);
}

}  // namespace
}  // namespace qorin::platform
