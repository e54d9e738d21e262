/*
 * Turns two system signals into calls of one callback, on_chance_. The network monitor is
 * connected at construction; the system bus is reached asynchronously, and the sleep subscription
 * begins once it is there. The callback can come repeatedly, so it has to bear that.
 */
#include "web_features/network_watch.h"

namespace ruvo::gtk {

NetworkWatch::NetworkWatch(std::function<void()> on_chance)
    : on_chance_(std::move(on_chance)),
      network_changed_(g_network_monitor_get_default(), "network-changed",
                       G_CALLBACK(on_network_changed), this),
      connecting_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  g_bus_get(G_BUS_TYPE_SYSTEM, connecting_.get(), on_system_bus, this);
}

NetworkWatch::~NetworkWatch() {
  g_cancellable_cancel(connecting_.get());
  // The bus connection is shared in the process and may outlive this reference, so the
  // subscription, which holds a bare pointer to the watch, is removed explicitly. Zero means none
  // was made.
  if (sleep_subscription_) g_dbus_connection_signal_unsubscribe(system_bus_.get(), sleep_subscription_);
}

void NetworkWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  if (available) static_cast<NetworkWatch*>(self)->on_chance_();
}

void NetworkWatch::on_system_bus(GObject*, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
  // A cancelled connection means the watch is gone: `self` must not be touched.
  if (!bus) return;
  auto* watch = static_cast<NetworkWatch*>(self);
  watch->system_bus_ = std::move(bus);
  watch->sleep_subscription_ = g_dbus_connection_signal_subscribe(
      watch->system_bus_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager",
      "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_prepare_for_sleep, watch, nullptr);
}

void NetworkWatch::on_prepare_for_sleep(GDBusConnection*, const char*, const char*, const char*,
                                        const char*, GVariant* parameters, gpointer self) {
  gboolean going_to_sleep = TRUE;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  // logind sends true before sleep and false after waking, so only (false) leads to on_chance_.
  g_variant_get(parameters, "(b)", &going_to_sleep);
  if (!going_to_sleep) static_cast<NetworkWatch*>(self)->on_chance_();
}

}  // namespace ruvo::gtk
