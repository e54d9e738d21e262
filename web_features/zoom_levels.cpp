#include "web_features/zoom_levels.h"

#include <array>

namespace ruvo {
namespace {

constexpr std::array<double, 15> zoom_steps = {0.3,  0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25,
                                               1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
// Levels read back from a file or from WebKit differ from the steps in the last digits.
constexpr double tolerance = 0.001;

}  // namespace

double step_zoom_level(double level, int steps) {
  double result = level;
  for (; steps > 0; --steps) {
    for (double step : zoom_steps) {
      if (step > result + tolerance) {
        result = step;
        break;
      }
    }
  }
  for (; steps < 0; ++steps) {
    for (auto step = zoom_steps.rbegin(); step != zoom_steps.rend(); ++step) {
      if (*step < result - tolerance) {
        result = *step;
        break;
      }
    }
  }
  return result;
}

}  // namespace ruvo
