// The page's zoom steps, as browsers offer them.
#pragma once

namespace ruvo {

inline constexpr double default_zoom_level = 1.0;

// The next step above (`steps` > 0) or below (`steps` < 0) `level`; a level between two steps
// goes to the nearer one in that direction, and the ends of the range hold.
double step_zoom_level(double level, int steps);

}  // namespace ruvo
