// The program's start-up: assembles the platform services, handlers and configuration, then
// hands the main thread to the event loop.
#pragma once

#include <string_view>
#include <vector>

#include "app/startup_failure.h"
#include "platform/app_builder.h"

namespace ruvo {

// What start-up failures say on standard error before the process ends with
// startup_failure_status.
inline constexpr std::string_view config_thread_failure_text =
    "unable to create thread with 8MiB stack";
inline constexpr std::string_view config_panic_text =
    "the generated configuration panicked during creation";
inline constexpr std::string_view build_failure_text = "error while building Ruvo";

// Never returns: the process ends from within the event loop, with status 101 when start-up
// fails, or with status 0 when the program already runs and that instance takes over. The
// arguments are `main`'s; the shell hands them to the platform, which starts the program again
// with them on a restart. Only the administrator step of an update has a command line of its
// own (`--install-update-as-root`, updates/admin_install.h), which runs that step and ends.
[[noreturn]] void run(int argc, char** argv);

// `run` with another page-command table, for a program built around the shell (the
// benchmarks); the table answers the calls it knows and hands the rest on.
[[noreturn]] void run_with_page_commands(int argc, char** argv, PageCommandTable page_commands);

// The six platform services with their settings, in the order they are registered.
std::vector<ServiceRegistration> shell_services();

}  // namespace ruvo
