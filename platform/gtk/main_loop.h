// Work handed to the GTK main loop: closures posted from any thread, and objects let go of once
// the signal emission that still uses them has returned.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace ruvo::gtk {

// Any thread: runs `work` on the main loop later, at `priority`. The loop owns the closure and
// always frees it; nothing `work` throws crosses back into GLib.
void post_to_main_loop(std::function<void()> work, int priority = G_PRIORITY_DEFAULT);

// Main thread: destroys `owned` at the loop's next idle moment, after the signal handler that
// called this (and whose emitter may still hold `owned`'s objects) has returned.
template <typename T>
void release_when_idle(std::unique_ptr<T> owned) {
  post_to_main_loop([held = std::shared_ptr<T>(std::move(owned))] {}, G_PRIORITY_DEFAULT_IDLE);
}

}  // namespace ruvo::gtk
