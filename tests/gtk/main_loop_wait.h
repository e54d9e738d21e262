// Waiting on the main loop in the backend's tests.
#pragma once

#include <glib.h>

#include <chrono>
#include <thread>

namespace ruvo::gtk {

// Runs the main loop until `done` holds, or gives up after a generous while.
template <typename Done>
bool iterate_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

}  // namespace ruvo::gtk
