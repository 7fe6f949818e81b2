/*
 * Pins the path text rules with tables and single checks. The first two tests name their flavour
 * and expect the same results on every build; the last uses the unqualified functions, so some of
 * its expected values depend on kWindowsPaths.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace qorin::platform {
namespace {

TEST(WinPath, CleanJoinBaseDir) {
  struct Case {
    const char* in;
    const char* clean;
    // Taken from the uncleaned input: a path ending in "\.\" has the base ".", although clean
    // would drop that element.
    const char* base;
    const char* dir;
  } cases[] = {
      {"C:\\a\\b\\..\\c\\.\\", "C:\\a\\c", ".", "C:\\a\\b\\..\\c"},
      {"C:/Users/x/", "C:\\Users\\x", "x", "C:\\Users\\x"},
      {"C:\\", "C:\\", "\\", "C:\\"},
      {"C:", "C:.", "\\", "C:."},
      {"\\\\server\\share\\dir\\f.md", "\\\\server\\share\\dir\\f.md", "f.md",
       "\\\\server\\share\\dir"},
      {"..\\..\\x", "..\\..\\x", "x", "..\\.."},
      {"", ".", ".", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(winpath::clean(c.in), c.clean) << c.in;
    EXPECT_EQ(winpath::base(c.in), c.base) << c.in;
    // The expected folder is cleaned too, so a row may spell it with ".." still inside:
    // "C:\a\b\..\c" stands for "C:\a\c".
    EXPECT_EQ(winpath::dir(c.in), winpath::clean(c.dir)) << c.in;
  }
  EXPECT_EQ(winpath::join({"C:\\Users\\x", ".claude", "settings.json"}),
            "C:\\Users\\x\\.claude\\settings.json");
  // The empty part adds nothing, and the separator already there is not doubled.
  EXPECT_EQ(winpath::join({"C:\\a\\", "", "b"}), "C:\\a\\b");
  EXPECT_TRUE(winpath::isAbs("C:\\x"));
  EXPECT_TRUE(winpath::isAbs("\\\\srv\\share\\x"));
  EXPECT_FALSE(winpath::isAbs("C:x"));
  EXPECT_FALSE(winpath::isAbs("\\x"));
  // The extension keeps its letter case, and the dot in the folder name is passed over.
  EXPECT_EQ(winpath::ext("C:\\a.b\\code.CMD"), ".CMD");
  EXPECT_EQ(winpath::ext("C:\\a.b\\code"), "");
}

TEST(PosixPath, CleanJoinBaseDir) {
  EXPECT_EQ(posixpath::clean("/a/b/../c/./"), "/a/c");
  EXPECT_EQ(posixpath::clean("a//b"), "a/b");
  EXPECT_EQ(posixpath::clean("/.."), "/");
  // Leading ".." elements of a relative path have nothing to cancel and must survive.
  EXPECT_EQ(posixpath::clean("../../x"), "../../x");
  EXPECT_EQ(posixpath::base("/a/b/"), "b");
  EXPECT_EQ(posixpath::base("/"), "/");
  EXPECT_EQ(posixpath::dir("/a/b"), "/a");
  EXPECT_EQ(posixpath::dir("b"), ".");
  EXPECT_EQ(posixpath::join({"/home/u", ".qorin", "projects.json"}),
            "/home/u/.qorin/projects.json");
}

TEST(NativePath, SamePathAndForwardSlashes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;  // on this build
  };
  // Rows marked kWindowsPaths differ in letter case, so they match only where case is folded.
  const Case cases[] = {
      {"/home/u/proj", "/home/u/proj/", true},
      {"/home/u/./proj", "/home/u/x/../proj", true},
      {"/home/u/proj", "/home/u/Proj", kWindowsPaths},
      {"C:\\Users\\U\\App", "c:\\users\\u\\app\\", kWindowsPaths},
      {"/home/u/proj", "/home/u/proj2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(samePath(c.a, c.b), c.same) << c.a << " ~ " << c.b;
  // The name outside ASCII must come through unchanged, as only backslashes are replaced.
  EXPECT_EQ(toSlash("C:\\Users\\u\\学习"),
            kWindowsPaths ? "C:/Users/u/学习" : "C:\\Users\\u\\学习");
  EXPECT_EQ(toSlash("/home/u/proj"), "/home/u/proj");
}

}  // namespace
}  // namespace qorin::platform
