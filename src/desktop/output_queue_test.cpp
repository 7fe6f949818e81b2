#include "desktop/output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qorin::desktop {
namespace {

TEST(OutputQueue, OneWakeUpPerDrainAndNothingLost) {
  OutputQueue q;
  EXPECT_TRUE(q.push("a\r\n"));
  EXPECT_FALSE(q.push("b\r\n"));  // a wake-up is already on its way
  EXPECT_EQ(q.takeAll(), (std::vector<std::string>{"a\r\n", "b\r\n"}));
  EXPECT_TRUE(q.takeAll().empty());
  EXPECT_TRUE(q.push("c\r\n"));  // after the drain the next text wakes again
  q.postFailed();
  EXPECT_TRUE(q.push("d\r\n"));  // a failed post is retried by the next text
  EXPECT_EQ(q.takeAll(), (std::vector<std::string>{"c\r\n", "d\r\n"}));
}

TEST(OutputQueue, BoundedTakesLeaveTheRestInOrder) {
  OutputQueue q;
  EXPECT_TRUE(q.push("aaaa"));
  q.push("bbbb");
  q.push("cccc");
  q.push(std::string(100, 'd'));
  bool more = false;
  EXPECT_EQ(q.take(9, more), (std::vector<std::string>{"aaaa", "bbbb"}));
  EXPECT_TRUE(more);
  EXPECT_FALSE(q.push("e"));  // the taker comes back on its own: no wake-up
  EXPECT_EQ(q.take(9, more), (std::vector<std::string>{"cccc"}));
  EXPECT_EQ(q.take(9, more), (std::vector<std::string>{std::string(100, 'd')}));  // at least one
  EXPECT_TRUE(more);
  EXPECT_EQ(q.take(9, more), (std::vector<std::string>{"e"}));
  EXPECT_FALSE(more);
  EXPECT_TRUE(q.push("f"));  // drained: the next text wakes the taker again
}

TEST(OutputQueue, KeepsEachThreadsOrder) {
  OutputQueue q;
  constexpr int kPerThread = 5000;
  std::vector<std::string> drained;
  std::thread a([&] {
    for (int i = 0; i < kPerThread; ++i) q.push("a" + std::to_string(i));
  });
  std::thread b([&] {
    for (int i = 0; i < kPerThread; ++i) q.push("b" + std::to_string(i));
  });
  while (drained.size() < 2 * kPerThread) {
    for (auto& t : q.takeAll()) drained.push_back(std::move(t));
  }
  a.join();
  b.join();
  int nextA = 0, nextB = 0;
  for (const auto& t : drained) {
    if (t[0] == 'a')
      EXPECT_EQ(t, "a" + std::to_string(nextA++));
    else
      EXPECT_EQ(t, "b" + std::to_string(nextB++));
  }
  EXPECT_EQ(nextA, kPerThread);
  EXPECT_EQ(nextB, kPerThread);
}

TEST(JoinTexts, JoinsInOrderAndLeavesOutTextsWithNul) {
  EXPECT_EQ(joinTexts({"一\r\n", std::string("bad\0x\r\n", 7), "二\r\n"}), "一\r\n二\r\n");
  EXPECT_EQ(joinTexts({}), "");
}

}  // namespace
}  // namespace qorin::desktop
