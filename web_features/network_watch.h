// Tells when the computer may have got its network back: the desktop's network monitor reports
// a usable network, or the computer wakes from sleep (logind on the system bus, where there is
// one; without it sleep is simply not watched).
#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class NetworkWatch {
 public:
  explicit NetworkWatch(std::function<void()> on_chance);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static void on_system_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_prepare_for_sleep(GDBusConnection*, const char*, const char*, const char*,
                                   const char*, GVariant* parameters, gpointer self);

  std::function<void()> on_chance_;
  SignalConnection network_changed_;
  GObjectPtr<GCancellable> connecting_;
  GObjectPtr<GDBusConnection> system_bus_;
  guint sleep_subscription_ = 0;
};

}  // namespace ruvo::gtk
