/*
 * Tells its owner whether a status area exists, meaning a StatusNotifierWatcher with a host
 * registered. An appearing watcher or a host signal starts a fresh read of the watcher's property,
 * and a vanished watcher sets the state to false. Both ways end in set_host_registered, which
 * reports only changes.
 */
#include "platform/gtk/status_area_watch.h"

#include <string_view>
#include <utility>

#include "platform/gtk/dbus_object.h"

namespace ruvo::gtk {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

}  // namespace

StatusAreaWatch::StatusAreaWatch(GDBusConnection* connection,
                                 std::function<void(bool)> on_change)
    : connection_(GObjectPtr<GDBusConnection>::add_ref(connection)),
      on_change_(std::move(on_change)) {
  // Also reports a watcher that is already running, so the constructor starts no read itself.
  watcher_watch_ = g_bus_watch_name_on_connection(
      connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
      on_watcher_vanished, this, nullptr);
  // Hosts register and unregister while the watcher stays: both signals send us back to the
  // property, which counts every host still there.
  host_signals_ = g_dbus_connection_signal_subscribe(
      connection, watcher_name, watcher_name, nullptr, watcher_path, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_host_signal, this, nullptr);
}

StatusAreaWatch::~StatusAreaWatch() {
  // Cleared first, as forget_watcher sets the state to false and could otherwise call the owner
  // during destruction.
  on_change_ = {};
  forget_watcher();
  g_dbus_connection_signal_unsubscribe(connection_.get(), host_signals_);
  g_bus_unwatch_name(watcher_watch_);
}

void StatusAreaWatch::forget_watcher() {
  // The read under way asked a watcher that is gone, so it is cancelled before the state is reset.
  if (reading_) g_cancellable_cancel(reading_.get());
  reading_ = {};
  set_host_registered(false);
}

void StatusAreaWatch::set_host_registered(bool registered) {
  // When one of two hosts leaves, the property is still true, so the new read ends here and the
  // owner hears nothing.
  if (registered == host_registered_) return;
  host_registered_ = registered;
  if (on_change_) on_change_(registered);
}

void StatusAreaWatch::read_host_property() {
  // Only the latest read counts: host signals in quick succession each replace the read before.
  if (reading_) g_cancellable_cancel(reading_.get());
  reading_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  call_dbus_method(connection_.get(), watcher_name, watcher_path,
                   "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), -1,
                   reading_.get(), [this](Result<VariantPtr> reply) {
                     // A watcher that cannot say has no host that we know of.
                     bool registered = false;
                     if (reply) {
                       GVariant* value = nullptr;
                       g_variant_get(reply.value().get(), "(v)", &value);
                       // The reply wraps its value in a variant that can hold any type, while
                       // g_variant_get_boolean needs a boolean.
                       if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
                         registered = g_variant_get_boolean(value);
                       }
                       g_variant_unref(value);
                     }
                     set_host_registered(registered);
                   });
}

void StatusAreaWatch::on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                          gpointer self) {
  static_cast<StatusAreaWatch*>(self)->read_host_property();
}

void StatusAreaWatch::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<StatusAreaWatch*>(self)->forget_watcher();
}

void StatusAreaWatch::on_host_signal(GDBusConnection*, const char*, const char*, const char*,
                                     const char* signal, GVariant*, gpointer self) {
  const std::string_view name = signal;
  // The subscription names no signal, so the watcher's other signals arrive here too and are
  // ignored.
  if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
    static_cast<StatusAreaWatch*>(self)->read_host_property();
  }
}

}  // namespace ruvo::gtk
