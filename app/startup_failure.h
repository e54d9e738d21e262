// How every start of the program that cannot go on ends, the launcher's included.
#pragma once

namespace ruvo {

inline constexpr int startup_failure_status = 101;

}  // namespace ruvo
