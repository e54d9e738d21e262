// The program's start-up: assembles the platform services, handlers and configuration, then
// hands the main thread to the event loop.
#pragma once

#include <vector>

#include "platform/application.h"

namespace ruvo {

// Never returns: the process ends from within the event loop, or with status 101 when
// start-up fails.
[[noreturn]] void run();

// The six platform services with their settings, in the order they are registered.
std::vector<ServiceSpec> shell_services();

}  // namespace ruvo
