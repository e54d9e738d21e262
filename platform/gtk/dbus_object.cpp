/*
 * Registers an object on a D-Bus connection and makes asynchronous calls to other programs. GDBus
 * holds a raw pointer to the exported object and hands it back with each request; the static
 * handlers then look up the callable in its interface table. Outgoing calls carry their callback
 * on the heap until the reply arrives.
 */
#include "platform/gtk/dbus_object.h"

namespace ruvo::gtk {

Result<std::unique_ptr<DBusObject>> DBusObject::export_object(GDBusConnection* connection,
                                                              const std::string& path,
                                                              Interface interface,
                                                              const std::string& what) {
  // Made on the heap before registering, because its address becomes the handlers' user data;
  // returning the unique_ptr does not move it.
  std::unique_ptr<DBusObject> object(new DBusObject(connection, std::move(interface)));
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  GErrorPtr error;
  object->registration_ =
      g_dbus_connection_register_object(connection, path.c_str(), object->interface_.info,
                                        &vtable, object.get(), nullptr, error.out());
  // GDBus returns 0 for failure, and the destructor takes that same 0 to mean there is nothing to
  // unregister.
  if (object->registration_ == 0) {
    return failure("cannot export " + what + ": " + std::string(error.message()));
  }
  return object;
}

DBusObject::DBusObject(GDBusConnection* connection, Interface interface)
    : connection_(GObjectPtr<GDBusConnection>::add_ref(connection)),
      interface_(std::move(interface)) {}

DBusObject::~DBusObject() {
  // Runs while the members still exist, and the reference held in connection_ keeps the connection
  // valid for it.
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void DBusObject::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
  const auto& methods = static_cast<DBusObject*>(self)->interface_.methods;
  const auto found = methods.find(method);
  if (found == methods.end()) {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod",
                                               (std::string("no method ") + method).c_str());
    return;
  }
  // From here the method has to answer the invocation; otherwise the caller waits until its
  // timeout.
  found->second(parameters, invocation);
}

GVariant* DBusObject::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError** error, gpointer self) {
  const auto& properties = static_cast<DBusObject*>(self)->interface_.properties;
  // Calling an empty std::function would throw, so an interface without properties yields null and
  // takes the error path below.
  GVariant* value = properties ? properties(property) : nullptr;
  if (!value) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

GDBusInterfaceInfo* interface_from_xml(const char* xml) {
  // Never freed: the registrations refer to it for as long as the program runs.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  return node->interfaces[0];
}

namespace {

using Done = std::function<void(Result<VariantPtr>)>;

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the callback allocated in call_dbus_method, so it is freed on every path,
  // cancellation included.
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GErrorPtr error;
  auto reply = VariantPtr::adopt(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (reply) return (*done)(std::move(reply));
  // Silent on cancellation, so the callback cannot touch state its owner has already dropped.
  if (g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  (*done)(failure(error.message()));
}

}  // namespace

void call_dbus_method(GDBusConnection* connection, const char* bus_name, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      int timeout_ms, GCancellable* cancellable, Done done) {
  // The null reply type accepts a reply of any signature, which leaves checking its shape to
  // `done`.
  g_dbus_connection_call(connection, bus_name, path, interface, method, parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, timeout_ms, cancellable, on_reply,
                         new Done(std::move(done)));
}

}  // namespace ruvo::gtk
