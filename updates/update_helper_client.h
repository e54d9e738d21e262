// The shell's side of the update helper (update_helper_protocol.h): each transfer, signature
// check and unpacking that the update client asks for runs in a helper process of its own. A
// program whose property RUVO_UPDATE_IO_IN_HELPER is on (the shell) gets the update client's
// functions this way; any other links them directly (updates/CMakeLists.txt).
#pragma once

#include <filesystem>

namespace ruvo::updates {

// Opens the helper lib/ruvo_update_helper below the running executable's folder, without
// starting it, so that the helper started later is the one installed with this executable, even
// after an update or the package manager has replaced the folder's files. Called first thing at
// start; cheap (one open). Run as root, it takes only a helper that no one but root may write.
void open_update_helper();

// Takes `helper` instead, with the same checks, for every operation from now on: tests run the
// built helper, or one that misbehaves, from where they like.
void open_update_helper(const std::filesystem::path& helper);

}  // namespace ruvo::updates
