#include "platform/fs.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/path.h"
#include "support/testutil.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qorin::platform {
namespace {

using qorin::testing::TempDir;

TEST(Fs, AtomicWriteReplacesWholeFileAndLeavesNoTemp) {
  TempDir dir;
  const std::string target = joinPath({dir.path(), "深 层", "x", "config.json"});
  ASSERT_TRUE(mkdirAll(dirName(target), 0700));
  ASSERT_TRUE(writeFileAtomic(target, "old"));
  ASSERT_TRUE(writeFileAtomic(target, "new content"));
  EXPECT_EQ(*readFile(target), "new content");
  EXPECT_FALSE(qorin::testing::exists(target + ".tmp"));
  auto missing = readFile(dir.file("nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
}

// A file kept elsewhere (a dotfiles folder) and linked into place stays
// linked: the new content goes to the file at the end of the links.
TEST(Fs, AtomicWriteGoesThroughLinksAndLeavesThemLinks) {
  TempDir dir;
  using qorin::testing::isSymlink;
  using qorin::testing::makeSymlink;
  ASSERT_TRUE(mkdirAll(dir.file("dotfiles")));
  ASSERT_TRUE(mkdirAll(dir.file("app")));
  const std::string real = joinPath(dir.file("dotfiles"), "config.json");
  const std::string middle = joinPath(dir.file("dotfiles"), "current.json");
  const std::string link = joinPath(dir.file("app"), "config.json");
  ASSERT_TRUE(writeFile(real, "old"));
  if (!makeSymlink("config.json", middle) || !makeSymlink(middle, link))
    GTEST_SKIP() << "no symbolic links here";

  auto target = writeTarget(link);
  ASSERT_TRUE(target) << target.error().message();
  EXPECT_EQ(*absPath(*target), *absPath(real));
  ASSERT_TRUE(writeFileAtomic(link, "new"));
  EXPECT_TRUE(isSymlink(link));
  EXPECT_TRUE(isSymlink(middle));
  EXPECT_EQ(*readFile(real), "new");
  EXPECT_EQ(qorin::testing::filesUnder(dir.file("app")), std::vector<std::string>{link});

  // No target: refused, and the link and its folder stay as they were.
  ASSERT_TRUE(removeFile(real));
  auto dangling = writeFileAtomic(link, "lost?");
  ASSERT_FALSE(dangling);
  EXPECT_NE(dangling.error().message().find("链接"), std::string::npos)
      << dangling.error().message();
  EXPECT_TRUE(isSymlink(link));
  EXPECT_FALSE(qorin::testing::exists(real));
  EXPECT_EQ(qorin::testing::filesUnder(dir.file("app")), std::vector<std::string>{link});
  EXPECT_EQ(qorin::testing::filesUnder(dir.file("dotfiles")), std::vector<std::string>{middle});

  // Plain files and new names are their own target.
  EXPECT_EQ(*writeTarget(dir.file("fresh.json")), dir.file("fresh.json"));
  ASSERT_TRUE(writeFile(dir.file("plain.json"), "x"));
  EXPECT_EQ(*writeTarget(dir.file("plain.json")), dir.file("plain.json"));
}

TEST(Fs, FailedRenameLeavesTheOldFile) {
  TempDir dir;
  // The target is a folder: the rename over it fails and nothing is lost.
  const std::string target = dir.file("target");
  ASSERT_TRUE(mkdirAll(target));
  ASSERT_TRUE(writeFile(joinPath(target, "keep"), "kept"));
  EXPECT_FALSE(writeFileAtomic(target, "data"));
  EXPECT_EQ(*readFile(joinPath(target, "keep")), "kept");
}

TEST(Fs, StatReadDirAndAbs) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("a.md"), "x"));
  ASSERT_TRUE(mkdirAll(dir.file("sub.md")));
  auto st = stat(dir.file("a.md"));
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->isRegular);
  EXPECT_EQ(st->size, 1);
  EXPECT_TRUE(dirExists(dir.file("sub.md")));
  EXPECT_FALSE(fileExists(dir.file("sub.md")));
  auto entries = readDir(dir.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u);
  auto abs = absPath("rel/x");
  ASSERT_TRUE(abs);
  EXPECT_TRUE(isAbsPath(*abs));
  EXPECT_EQ(baseName(*abs), "x");
}

TEST(Fs, HeldFileReadsWholeAndOnWindowsCannotBeSwapped) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "package.msi");
  const std::string other = joinPath(dir.path(), "other.msi");
  std::string content(200000, 'p');  // more than one read's worth
  content += "end";
  ASSERT_TRUE(writeFile(path, content));
  ASSERT_TRUE(writeFile(other, "forged"));
  auto held = HeldFile::open(path);
  ASSERT_TRUE(held) << held.error().message();
  for (int pass = 0; pass < 2; ++pass) {  // each read starts from the beginning
    std::string seen;
    ASSERT_TRUE(held->readAll([&](std::string_view piece) { seen += piece; }));
    EXPECT_EQ(seen, content);
  }
  EXPECT_EQ(readFile(path).value_or(""), content);  // others may still read it
#ifdef _WIN32
  EXPECT_FALSE(writeFile(path, "changed"));
  EXPECT_FALSE(removeFile(path));
  EXPECT_FALSE(renameReplace(other, path));
  EXPECT_FALSE(renameReplace(path, joinPath(dir.path(), "moved.msi")));
  EXPECT_EQ(readFile(path).value_or(""), content);
#endif
  held->close();
  EXPECT_TRUE(removeFile(path));  // released once closed
  EXPECT_FALSE(HeldFile::open(path));
}

// Two downloads must never write into one part file: a second create of a
// name that exists is refused and leaves the first writer's bytes alone.
TEST(Fs, CreateNewNeverOpensAnExistingFile) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "setup.bin.part");
  auto first = OutFile::createNew(path);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->write("first writer"));
  auto second = OutFile::createNew(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), ErrorKind::Exists) << second.error().message();
  ASSERT_TRUE(first->close());
  EXPECT_EQ(readFile(path).value_or(""), "first writer");
  EXPECT_FALSE(OutFile::createNew(path));  // closed or not
#ifndef _WIN32
  // A link that leads nowhere is taken as well: creating through it would
  // put the file wherever it points.
  const std::string link = joinPath(dir.path(), "link.part");
  ASSERT_EQ(::symlink(joinPath(dir.path(), "elsewhere").c_str(), link.c_str()), 0);
  EXPECT_FALSE(OutFile::createNew(link));
  EXPECT_FALSE(entryExists(joinPath(dir.path(), "elsewhere")));
#endif
}

// A part file is held by its writer from the create to the final name: no
// other writer can open it meanwhile, and once the writer has let it go (it
// closed it, or its process ended) the next takeOver empties and reuses it.
TEST(Fs, HeldWriterKeepsOthersOutUntilItLetsGo) {
  TempDir dir;
  const std::string part = joinPath(dir.path(), "setup.exe.part");
  const std::string done = joinPath(dir.path(), "setup.exe");
  auto writer = OutFile::createNew(part);
  ASSERT_TRUE(writer) << writer.error().message();
  ASSERT_TRUE(writer->write("first writer"));
  ASSERT_TRUE(writer->sync());

  // Every other way in is refused while it is held, and its bytes stay.
  for (auto other : {&OutFile::createNew, &OutFile::takeOver}) {
    auto second = other(part, 0600);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), ErrorKind::Exists) << second.error().message();
  }
  EXPECT_EQ(readFile(part).value_or(""), "first writer");  // reading is allowed
#ifdef _WIN32
  EXPECT_FALSE(writeFile(part, "changed"));
  EXPECT_FALSE(removeFile(part));
  EXPECT_FALSE(renameReplace(part, done));
  EXPECT_EQ(readFile(part).value_or(""), "first writer");
#endif

  // Moved to its final name it stays held: an existing name is only
  // replaced when asked for.
  ASSERT_TRUE(writeFile(done, "older download"));
  auto refused = writer->moveTo(done, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Exists) << refused.error().message();
  ASSERT_TRUE(writer->moveTo(done, true));
  EXPECT_FALSE(entryExists(part));
  EXPECT_EQ(readFile(done).value_or(""), "first writer");
  EXPECT_FALSE(OutFile::takeOver(done));
#ifdef _WIN32
  EXPECT_FALSE(removeFile(done));
#endif

  // A writer that gives up removes its file while it still holds it.
  ASSERT_TRUE(writer->discard());
  EXPECT_FALSE(entryExists(done));

  // A file nobody holds (what a killed run leaves) is emptied and taken over.
  ASSERT_TRUE(writeFile(part, "left by a run that ended"));
  auto next = OutFile::takeOver(part);
  ASSERT_TRUE(next) << next.error().message();
  ASSERT_TRUE(next->write("new"));
  ASSERT_TRUE(next->close());
  EXPECT_EQ(readFile(part).value_or(""), "new");
  EXPECT_TRUE(OutFile::takeOver(part)) << "free again once closed";

  // Only a plain file is taken over: not a folder, nor a link (which would
  // write wherever it leads).
  ASSERT_TRUE(mkdirAll(joinPath(dir.path(), "folder.part")));
  EXPECT_FALSE(OutFile::takeOver(joinPath(dir.path(), "folder.part")));
#ifndef _WIN32
  const std::string link = joinPath(dir.path(), "link.part");
  ASSERT_EQ(::symlink(joinPath(dir.path(), "elsewhere").c_str(), link.c_str()), 0);
  EXPECT_FALSE(OutFile::takeOver(link));
  EXPECT_FALSE(entryExists(joinPath(dir.path(), "elsewhere")));
#endif
}

TEST(Fs, ProcessLockHasOneHolderAtATime) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "update.lock");
  auto first = ProcessLock::tryAcquire(path);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE((*first)->held());
  auto second = ProcessLock::tryAcquire(path);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_FALSE(second->has_value());
  ProcessLock moved = std::move(**first);
  EXPECT_FALSE((*first)->held());
  EXPECT_FALSE(ProcessLock::tryAcquire(path).value().has_value()) << "moving keeps it held";
  moved = ProcessLock();
  auto third = ProcessLock::tryAcquire(path);
  ASSERT_TRUE(third) << third.error().message();
  EXPECT_TRUE(third->has_value()) << "released with its owner";
  EXPECT_FALSE(ProcessLock::tryAcquire(joinPath({dir.path(), "missing", "x.lock"})));
}

TEST(Env, FoldersAndValues) {
  qorin::testing::EnvGuard env{{"QORIN_X", ""}};
  EXPECT_EQ(getEnv("QORIN_X"), std::string());
  ASSERT_TRUE(unsetEnv("QORIN_X"));
  EXPECT_EQ(getEnv("QORIN_X"), std::nullopt);
  bool seen = false;
  ASSERT_TRUE(setEnv("QORIN_X", "中文"));
  for (const auto& e : environment()) seen = seen || e == "QORIN_X=中文";
  EXPECT_TRUE(seen);
  EXPECT_TRUE(homeDir());
  EXPECT_TRUE(userConfigDir());
  auto exe = executablePath();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(fileExists(*exe));
#ifdef _WIN32
  qorin::testing::EnvGuard noAppData{{"AppData", ""}};
  EXPECT_FALSE(userConfigDir());
#else
  qorin::testing::EnvGuard xdg{{"XDG_CONFIG_HOME", "/x/cfg"}};
  EXPECT_EQ(*userConfigDir(), "/x/cfg");
#endif
}

}  // namespace
}  // namespace qorin::platform
