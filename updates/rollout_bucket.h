// A staged release goes to a share of installations first: each user of the program draws a
// random place once, and a release reaches that user's installation when the place lies within
// the share the manifest gives. The place stays in a small file in the program's data folder
// and never leaves the computer.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace ruvo::updates {

// Places run from 0 to 9,999, so that shares can be given to a hundredth of a per cent.
inline constexpr unsigned rollout_places = 10'000;

// "$XDG_DATA_HOME/<identifier>/update-bucket".
std::filesystem::path rollout_bucket_path();

// This user's place, from `file`, drawn and written there the first time. A file whose content
// is not a place is drawn again; one drawn by a check running beside this one is kept.
Result<unsigned> rollout_bucket(const std::filesystem::path& file);

// Whether `place` lies within `share_percent` (0 to 100) of all installations.
bool within_rollout(double share_percent, unsigned place);

}  // namespace ruvo::updates
