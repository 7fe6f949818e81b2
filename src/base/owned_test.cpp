#include "base/owned.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorin {
namespace {

// Handles are small numbers here; every give-back is recorded.
std::vector<int> givenBack;
void giveBack(int handle) { givenBack.push_back(handle); }
// As with kernel handles, two values mean "none".
constexpr bool isOpen(int handle) { return handle > 0; }

using Counted = Owned<int, &giveBack>;
using Kernel = Owned<int, &giveBack, &isOpen>;

class OwnedTest : public ::testing::Test {
 protected:
  void SetUp() override { givenBack.clear(); }
};

TEST_F(OwnedTest, EveryHandleIsGivenBackOnceWhateverItsPath) {
  {
    Counted a(1);
    Counted moved(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(moved.get(), 1);
    Counted b(2);
    b = std::move(moved);  // 2 goes back now, 1 with b
    EXPECT_EQ(givenBack, std::vector<int>{2});
    Counted c(3);
    c.reset(4);
    *Counted(5).put() = 6;  // 5 back before the function fills in 6
    Counted d;
    EXPECT_FALSE(d);
    Counted e(7);
    const int kept = e.release();
    EXPECT_EQ(kept, 7);
  }
  EXPECT_EQ(givenBack, (std::vector<int>{2, 3, 5, 6, 4, 1}));
}

TEST_F(OwnedTest, AHandleItsTestRejectsIsNeverGivenBack) {
  {
    Kernel none(-1);
    EXPECT_FALSE(none);
    Kernel zero(0);
    Kernel real(8);
    EXPECT_TRUE(real);
    real = std::move(none);
    EXPECT_FALSE(real);
  }
  EXPECT_EQ(givenBack, std::vector<int>{8});
}

}  // namespace
}  // namespace qorin
