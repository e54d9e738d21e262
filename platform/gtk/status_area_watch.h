// Whether the desktop shows status-area icons now: a StatusNotifierWatcher is on the session
// bus and a host (a panel that draws the icons) is registered with it. Panels come and go, so
// the answer follows the watcher's name and its host signals.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class StatusAreaWatch {
 public:
  // Main thread. Starts with no host until the watcher answers; `on_change` hears each change
  // of the answer.
  StatusAreaWatch(GDBusConnection* connection, std::function<void(bool)> on_change = {});
  ~StatusAreaWatch();
  StatusAreaWatch(const StatusAreaWatch&) = delete;
  StatusAreaWatch& operator=(const StatusAreaWatch&) = delete;

  bool host_registered() const { return host_registered_; }

 private:
  // Asks the watcher again; the latest answer wins.
  void read_host_property();
  void forget_watcher();
  void set_host_registered(bool registered);

  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_host_signal(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* signal, GVariant* parameters,
                             gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  unsigned watcher_watch_ = 0;
  unsigned host_signals_ = 0;
  bool host_registered_ = false;
  std::function<void(bool)> on_change_;
  // Ends the property reads under way when the watcher goes, or this does.
  GObjectPtr<GCancellable> reading_;
};

}  // namespace ruvo::gtk
