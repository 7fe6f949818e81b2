#include "desktop/placement.h"

#include <gtest/gtest.h>

#include <string>

namespace qorin::desktop {
namespace {

// The main window at (100, 100) and its pane, at 100 % and at 200 %.
constexpr Box kMain{100, 100, 860, 745};
constexpr Box kPane{120, 343, 620, 721};
constexpr Box kMain2x{200, 200, 1720, 1490};
constexpr Box kPane2x{240, 680, 1240, 1436};

TEST(PlaceClearOf, PicksAPlaceInsideTheWorkAreaThatLeavesThePaneVisible) {
  struct Case {
    std::string name;
    Box main, pane, work;
    int width, height;
    std::optional<Box> want;
  };
  const Case cases[] = {
      {"wide screen: right of the main window",
       kMain,
       kPane,
       {0, 0, 1920, 1040},
       730,
       332,
       Box{860, 100, 1590, 432}},
      {"main window at the right edge: left of it",
       {1100, 100, 1860, 745},
       {1120, 343, 1620, 721},
       {0, 0, 1920, 1040},
       730,
       332,
       Box{370, 100, 1100, 432}},
      {"tall narrow screen: below",
       {0, 0, 760, 645},
       {20, 243, 520, 621},
       {0, 0, 800, 1200},
       730,
       332,
       Box{0, 645, 730, 977}},
      {"small screen: over the banner and buttons, above the pane",
       kMain,
       kPane,
       {0, 0, 1000, 740},
       730,
       332,
       Box{100, 0, 830, 332}},
      {"200 %: above the pane",
       kMain2x,
       kPane2x,
       {0, 0, 2000, 1480},
       1460,
       664,
       Box{200, 0, 1660, 664}},
      {"no room anywhere",
       {0, 0, 760, 645},
       {20, 100, 520, 621},
       {0, 0, 1000, 700},
       730,
       332,
       std::nullopt},
      {"window larger than the work area", kMain, kPane, {0, 0, 700, 740}, 730, 332, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = placeClearOf(c.main, c.pane, c.work, c.width, c.height);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->left, c.want->left) << c.name;
    EXPECT_EQ(got->top, c.want->top) << c.name;
    EXPECT_EQ(got->width(), c.width) << c.name;
    EXPECT_EQ(got->height(), c.height) << c.name;
    EXPECT_FALSE(overlaps(*got, c.pane)) << c.name;
    EXPECT_TRUE(got->left >= c.work.left && got->right <= c.work.right && got->top >= c.work.top &&
                got->bottom <= c.work.bottom)
        << c.name;
  }
}

TEST(Overlaps, TouchingEdgesDoNotOverlap) {
  const Box a{0, 0, 10, 10};
  EXPECT_FALSE(overlaps(a, Box{10, 0, 20, 10}));
  EXPECT_FALSE(overlaps(a, Box{0, 10, 10, 20}));
  EXPECT_TRUE(overlaps(a, Box{9, 9, 20, 20}));
  EXPECT_TRUE(overlaps(a, Box{2, 2, 3, 3}));
}

}  // namespace
}  // namespace qorin::desktop
