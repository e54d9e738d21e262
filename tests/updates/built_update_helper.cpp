// Runs the update client's transfers, signature checks and unpacking in the built update helper,
// as the shell does with the one in its bundle: linked into the tests whose property
// RUVO_UPDATE_IO_IN_HELPER is on (CMakeLists.txt), which live apart from any bundle.
#include "updates/update_helper_client.h"

namespace {

const bool opened = (ruvo::updates::open_update_helper(RUVO_UPDATE_HELPER), true);

}  // namespace
