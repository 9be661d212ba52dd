/*
 * Tests solveLayout. It turns a container size, each item's natural size and a list of constraints
 * into one frame per item, in item order. A constraint ties one item's attribute to another item,
 * to the container or to a constant, with an offset.
 */
#include "platform/toolkit/layout_solver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pairwell::toolkit {

void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "(" << rect.origin.x << ", " << rect.origin.y << ") " << rect.size.width << " x "
       << rect.size.height;
}

namespace {

using ::testing::ElementsAre;
using A = LayoutAttribute;

// Builds terms for the constraint lists below. `container` uses LayoutTerm::container in place of
// an item index.
LayoutTerm item(int index, A attribute) {
  return LayoutTerm{index, attribute};
}
LayoutTerm container(A attribute) {
  return LayoutTerm{LayoutTerm::container, attribute};
}

TEST(LayoutSolverTest, EqualitiesBeatNaturalSizesAndNaturalSizesFillTheRest) {
  // Item 0 is pinned to both sides; item 1 is centred under it with its natural size.
  std::vector<Rect> frames = solveLayout(Size{640, 440}, {Size{100, 20}, Size{60, 30}},
                                         {
                                             {item(0, A::leading), container(A::leading), 44},
                                             {item(0, A::trailing), container(A::trailing), -44},
                                             {item(0, A::top), container(A::top), 10},
                                             {item(1, A::top), item(0, A::bottom), 8},
                                             {item(1, A::centerX), container(A::centerX), 0},
                                         });

  // Item 0 runs from 44 to 640 − 44 = 596, so it is 552 wide; its top is 10 and its natural height
  // is 20. Item 1's top is 10 + 20 + 8 = 38, and centring it in 640 gives x = 320 − 30 = 290.
  EXPECT_THAT(frames, ElementsAre(Rect{{44, 10}, {552, 20}}, Rect{{290, 38}, {60, 30}}));
}

TEST(LayoutSolverTest, TrailingAndCentreConstraintsWorkFromTheOtherItem) {
  // Like a spinner to the left of a button, centred on it.
  std::vector<Rect> frames = solveLayout(Size{640, 440}, {Size{16, 16}, Size{120, 32}},
                                         {
                                             {item(0, A::centerY), item(1, A::centerY), 0},
                                             {item(0, A::trailing), item(1, A::leading), -12},
                                             {item(1, A::top), container(A::top), 100},
                                             {item(1, A::centerX), container(A::centerX), 0},
                                         });

  // The button is at x = 320 − 60 = 260, y = 100, so its centre y is 116. The spinner's trailing
  // edge is 260 − 12 = 248, giving x = 232 and y = 116 − 8 = 108.
  EXPECT_THAT(frames, ElementsAre(Rect{{232, 108}, {16, 16}}, Rect{{260, 100}, {120, 32}}));
}

TEST(LayoutSolverTest, ContradictionsAreIgnoredAndWhatStaysOpenIsZero) {
  std::vector<Rect> frames =
      solveLayout(Size{200, 100}, {Size{noIntrinsicMetric, noIntrinsicMetric}},
                  {
                      {item(0, A::width), std::nullopt, 50},
                      {item(0, A::width), std::nullopt, 70},
                  });

  // The first width, 50, is kept and the contradicting 70 is dropped. With no natural height and
  // no position constraints, height, x and y all come out 0.
  EXPECT_THAT(frames, ElementsAre(Rect{{0, 0}, {50, 0}}));
}

}  // namespace
}  // namespace pairwell::toolkit
