// The GLib and GIO functions that handing a start over calls, taken from GIO when a start finds
// an instance that may be running. The launcher itself is linked against the C library alone:
// most starts become the shell, and they load nothing that they do not use.
#pragma once

#include <gio/gio.h>

namespace ruvo::launcher {

struct GioLibrary {
  decltype(&g_bus_get_sync) bus_get_sync;
  decltype(&g_dbus_connection_call_sync) dbus_connection_call_sync;
  decltype(&g_variant_builder_init) variant_builder_init;
  decltype(&g_variant_builder_add) variant_builder_add;
  decltype(&g_variant_builder_end) variant_builder_end;
  decltype(&g_variant_new) variant_new;
  decltype(&g_variant_new_bytestring) variant_new_bytestring;
  decltype(&g_variant_new_string) variant_new_string;
  decltype(&g_variant_unref) variant_unref;
  decltype(&g_get_current_dir) get_current_dir;
  decltype(&g_utf8_validate) utf8_validate;
  decltype(&g_free) free;
  decltype(&g_object_unref) object_unref;
};

// Loads GIO into `gio`; false when the library or one of its functions is missing.
bool load_gio(GioLibrary& gio);

}  // namespace ruvo::launcher
