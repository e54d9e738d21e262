/*
 * Opens GIO at run time and fills the caller's table of function pointers by name; the table is
 * usable only after a true result.
 */
#include "launcher/gio_library.h"

#include <dlfcn.h>

namespace ruvo::launcher {
namespace {

// `Function` is deduced from the field passed in, so the cast follows its declared type, but the
// compiler cannot check that `name` matches that field.
template <typename Function>
bool take(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

bool load_gio(GioLibrary& gio) {
  // The soname that linking against GIO would have recorded; its dependencies, GLib and
  // GObject, come with it and answer for their own functions.
  void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  // Stops at the first missing name: without g_variant_new, five fields are set, `variant_new` is
  // null and the later ones stay untouched. On success the library stays open, since the pointers
  // need it loaded.
  return take(library, "g_bus_get_sync", gio.bus_get_sync) &&
         take(library, "g_dbus_connection_call_sync", gio.dbus_connection_call_sync) &&
         take(library, "g_variant_builder_init", gio.variant_builder_init) &&
         take(library, "g_variant_builder_add", gio.variant_builder_add) &&
         take(library, "g_variant_builder_end", gio.variant_builder_end) &&
         take(library, "g_variant_new", gio.variant_new) &&
         take(library, "g_variant_new_bytestring", gio.variant_new_bytestring) &&
         take(library, "g_variant_new_string", gio.variant_new_string) &&
         take(library, "g_variant_unref", gio.variant_unref) &&
         take(library, "g_get_current_dir", gio.get_current_dir) &&
         take(library, "g_utf8_validate", gio.utf8_validate) &&
         take(library, "g_free", gio.free) &&
         take(library, "g_object_unref", gio.object_unref);
}

}  // namespace ruvo::launcher
