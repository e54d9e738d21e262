// Whether only root may change a file: the file itself and every folder from it up to the root.
// A program that root runs, or a file by which the administrator decides for every user, is
// trusted only then.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace ruvo {

// Fails with "<path> may be changed by a user other than root", naming the first file or folder
// on the way up that someone else may change, replace or rename. Never follows a symbolic link:
// a link is itself refused.
Result<> check_only_root_may_change(const std::filesystem::path& file);

}  // namespace ruvo
