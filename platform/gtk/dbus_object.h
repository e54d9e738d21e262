// Objects this program exports on the session bus, and the calls it makes to others. An
// exported object stays registered exactly as long as its owner holds it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/glib_ptr.h"
#include "base/result.h"

namespace ruvo::gtk {

class DBusObject {
 public:
  // Answers one method: reads `parameters` (borrowed) and answers through `invocation`.
  using Method = std::function<void(GVariant* parameters, GDBusMethodInvocation* invocation)>;
  // A property's value, floating or owned; null when there is no such property.
  using Properties = std::function<GVariant*(const std::string& name)>;

  struct Interface {
    // Parsed once from introspection XML holding the one interface.
    GDBusInterfaceInfo* info = nullptr;
    // By method name; a method without an entry is answered as unknown.
    std::map<std::string, Method, std::less<>> methods;
    Properties properties;
  };

  // Main thread. `what` names the object in the failure text.
  static Result<std::unique_ptr<DBusObject>> export_object(GDBusConnection* connection,
                                                           const std::string& path,
                                                           Interface interface,
                                                           const std::string& what);
  ~DBusObject();
  DBusObject(const DBusObject&) = delete;
  DBusObject& operator=(const DBusObject&) = delete;

 private:
  DBusObject(GDBusConnection* connection, Interface interface);
  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  Interface interface_;
  unsigned registration_ = 0;
};

// The one interface described by `xml`, parsed on first use and kept for the program's life.
GDBusInterfaceInfo* interface_from_xml(const char* xml);

// Main thread: calls `method` of another program and hands `done` its reply (owned), or the
// failure. A cancelled call ends without calling `done`.
void call_dbus_method(GDBusConnection* connection, const char* bus_name, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      int timeout_ms, GCancellable* cancellable,
                      std::function<void(Result<VariantPtr> reply)> done);

}  // namespace ruvo::gtk
