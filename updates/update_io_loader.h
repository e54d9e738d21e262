// The shell's side of the update module (update_io.h): the module file is opened when the
// program starts and loaded on a worker the first time the updater needs it. A program whose
// property RUVO_UPDATE_IO_LOADED is on gets the update client's functions this way; any other
// links them directly (updates/CMakeLists.txt).
#pragma once

#include "base/result.h"
#include "updates/update_io.h"

namespace ruvo::updates {

// Opens the module in the running executable's folder, without loading it, so that the module
// loaded later is the one installed with this executable, even after an update or the package
// manager has replaced the folder's files. Called first thing at start; cheap (one open).
void open_update_io_module();

// The module, loaded on first use (opening it first if that was not done at start); every call
// gives the same answer.
Result<const UpdateIo*> update_io();

}  // namespace ruvo::updates
