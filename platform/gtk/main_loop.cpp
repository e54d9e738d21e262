/*
 * Queues a function on GLib's main loop as an idle source that runs it once; the heap copy is
 * deleted when the source is destroyed.
 */
#include "platform/gtk/main_loop.h"

#include <exception>
#include <iostream>

namespace ruvo::gtk {
namespace {

gboolean run_posted(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& error) {
    // Caught here because an exception must not unwind through GLib's C frames.
    std::cerr << "error in work posted to the main thread: " << error.what() << std::endl;
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_loop(std::function<void()> work, int priority) {
  g_idle_add_full(priority, run_posted, new std::function<void()>(std::move(work)), free_posted);
}

}  // namespace ruvo::gtk
