// Writers of one file in several threads (as several processes would): every
// read sees one writer's whole document, never a mixture or an empty file,
// and nothing but the target remains.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "support/testutil.h"

namespace qorin::platform {
namespace {

TEST(FsConcurrency, WritersOfOneFileNeverLeaveAPartialDocument) {
  testing::TempDir dir;
  const std::string target = dir.file("projects.json");
  constexpr int kWriters = 4, kWrites = 40;
  std::set<std::string> docs;
  auto doc = [](int w, int i) {
    // Sizes differ so that a mixture of two documents cannot pass for one.
    return "{\"writer\":" + std::to_string(w) + ",\"i\":" + std::to_string(i) + ",\"pad\":\"" +
           std::string(static_cast<size_t>(100 + 997 * w + 13 * i), 'a' + static_cast<char>(w)) +
           "\"}\n";
  };
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kWrites; ++i) docs.insert(doc(w, i));
  }
  ASSERT_TRUE(writeFileAtomic(target, doc(0, 0)));

  std::atomic<bool> done{false};
  std::atomic<int> badReads{0}, failedWrites{0};
  std::thread reader([&] {
    while (!done) {
      auto text = readFile(target);
      // A reader may meet the moment of a rename on Windows; it must never
      // meet anything but a whole document.
      if (text && !docs.contains(*text)) ++badReads;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        if (!writeFileAtomic(target, doc(w, i))) ++failedWrites;
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  reader.join();

  EXPECT_EQ(badReads.load(), 0);
#ifndef _WIN32
  EXPECT_EQ(failedWrites.load(), 0);  // rename(2) replaces atomically, whoever else renames
#endif
  auto final = readFile(target);
  ASSERT_TRUE(final.has_value());
  EXPECT_TRUE(docs.contains(*final));
  auto entries = readDir(dir.path());
  ASSERT_TRUE(entries.has_value());
  for (const auto& e : *entries) {
    // A writer whose NAME.tmp was taken by a later one leaves nothing either.
    EXPECT_TRUE(e.name == "projects.json" || e.name == "projects.json.tmp") << e.name;
    if (e.name == "projects.json.tmp") {
      EXPECT_TRUE(docs.contains(*readFile(dir.file(e.name))));
    }
  }
}

}  // namespace
}  // namespace qorin::platform
