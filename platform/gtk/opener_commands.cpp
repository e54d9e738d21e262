/*
 * Wires the URL opener's page commands to the desktop: URLs go to the app's default handler, and
 * items to reveal go to the file manager over D-Bus. A reveal turns its paths into URIs, makes an
 * asynchronous call and reports through `done`, which is called once however the request ends.
 * Without a bus, or when the call fails, the folder of the first item is opened instead.
 */
#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/service_commands.h"
#include "platform/url_opener.h"

namespace ruvo::gtk {
namespace {

// Past this the call fails, and on_show_items falls back to opening the folder.
constexpr int file_manager_timeout_ms = 10000;

struct Reveal {
  std::vector<std::filesystem::path> paths;
  std::function<void(Result<>)> done;
};

// The folder to open when no file manager answers: the item's own, or the item when it is one.
Result<> open_containing_folder(const std::filesystem::path& path) {
  std::error_code error;
  // An item that is missing or cannot be examined counts as no directory, without a throw, so its
  // parent is opened: /a/b.txt gives /a, while an existing folder /a gives /a itself.
  const std::filesystem::path folder =
      std::filesystem::is_directory(path, error) ? path : path.parent_path();
  GErrorPtr failure_of_uri;
  GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, failure_of_uri.out()));
  if (!uri.get()) {
    return failure("cannot reveal " + path.string() + ": " + failure_of_uri.message());
  }
  GErrorPtr failure_of_launch;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, failure_of_launch.out())) {
    return failure("cannot reveal " + path.string() + ": " + failure_of_launch.message());
  }
  return success();
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the Reveal that reveal_items released into the call, so it is freed on both ways
  // out.
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GErrorPtr error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
  if (reply) {
    g_variant_unref(reply);
    reveal->done(success());
    return;
  }
  reveal->done(open_containing_folder(reveal->paths.front()));
}

void reveal_items(GDBusConnection* bus, std::vector<std::filesystem::path> paths,
                  std::function<void(Result<>)> done) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::filesystem::path& path : paths) {
    GErrorPtr error;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri.get()) {
      // One path without a URI fails the whole request before anything is sent. The builder is
      // cleared by hand here, since only g_variant_new further down consumes it.
      g_variant_builder_clear(&uris);
      done(failure("cannot reveal " + path.string() + ": " + error.message()));
      return;
    }
    g_variant_builder_add(&uris, "s", uri.get());
  }
  if (!bus) {
    g_variant_builder_clear(&uris);
    done(open_containing_folder(paths.front()));
    return;
  }
  auto* reveal = new Reveal{std::move(paths), std::move(done)};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         file_manager_timeout_ms, nullptr, on_show_items, reveal);
}

}  // namespace

void add_url_opener_commands(CommandDispatch& dispatch, App& app, GDBusConnection* bus) {
  // Copied into the reveal function, which runs after this call has returned.
  GObjectPtr<GDBusConnection> held = GObjectPtr<GDBusConnection>::take(bus);
  add_opener_commands(
      dispatch, app.config().permissions,
      OpenerBackend{
          .open_url = [&app](const std::string& url) { app.open_with_default_handler(url); },
          .reveal = [held](std::vector<std::filesystem::path> paths,
                           std::function<void(Result<>)> done) {
            reveal_items(held.get(), std::move(paths), std::move(done));
          },
      });
}

}  // namespace ruvo::gtk
