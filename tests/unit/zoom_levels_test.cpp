/*
 * Checks that `step_zoom_level` moves along a fixed row of levels and stops at 0.3 and 5.0.
 */
#include "web_features/zoom_levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo {
namespace {

struct Case {
  double level;
  int steps;
  // 1.0999999 counts as 1.1, so one step up gives 1.25; 1.2 lies between levels and goes to its
  // neighbour.
  double expected;
};

TEST(ZoomLevels, steps_up_and_down_and_holds_at_the_ends) {
  const std::vector<Case> cases = {
      {1.0, 1, 1.1},   {1.0, -1, 0.9},  {1.0, 3, 1.5},    {1.0, -2, 0.8},
      {1.1, -1, 1.0},  {1.0999999, 1, 1.25}, {1.2, 1, 1.25}, {1.2, -1, 1.1},
      {5.0, 1, 5.0},   {0.3, -1, 0.3},  {9.0, -1, 5.0},   {0.1, 1, 0.3},
      {1.0, 0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(step_zoom_level(c.level, c.steps), c.expected)
        << c.level << " by " << c.steps;
  }
}

}  // namespace
}  // namespace ruvo
