#include "updates/setup_updater.h"

namespace ruvo {

// Stands in until the update check exists: the task ends at once.
void setup_updater(AppHandle) {}

}  // namespace ruvo
