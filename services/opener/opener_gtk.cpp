/*
 * Connects the opener's commands to the GTK desktop. add_opener_service reads the settings into a
 * LinkSchemes, gives it to the click script and to the commands, and supplies the backend
 * functions that open a URL or reveal items. Revealing asks the file manager over the session bus
 * and falls back to opening a folder when there is no bus or the call fails. That call ends later,
 * so its outcome goes to the `done` callback.
 */
#include "services/opener/opener_service_gtk.h"

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/dbus_object.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_app.h"
#include "services/opener/url_opener.h"

namespace ruvo::gtk {
namespace {

constexpr int file_manager_timeout_ms = 10000;

// The folder to open when no file manager answers: the item's own, or the item when it is one.
Result<> open_containing_folder(const std::filesystem::path& path) {
  // The error is not examined: an item whose kind cannot be read counts as no folder, and its
  // parent is opened.
  std::error_code error;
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

// `paths` must not be empty, since the fallback takes its first item. The early returns call
// `done` before this function returns; otherwise it is called with the reply.
void reveal_items(GDBusConnection* bus, std::vector<std::filesystem::path> paths,
                  std::function<void(Result<>)> done) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::filesystem::path& path : paths) {
    GErrorPtr error;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri.get()) {
      // A builder that is not handed to g_variant_new must be cleared, or what it has collected
      // leaks.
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
  // g_variant_new takes over the builder's contents, so it is not cleared here. The callback owns
  // a copy of the first path because `paths` is gone when the reply comes.
  call_dbus_method(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                   "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                   file_manager_timeout_ms, nullptr,
                   [first = paths.front(), done = std::move(done)](Result<VariantPtr> reply) {
                     done(reply ? success() : open_containing_folder(first));
                   });
}

// The further schemes the program was built to open; the build has checked them.
LinkSchemes link_schemes_of(const nlohmann::json& settings) {
  const auto extra = settings.find("extra_link_schemes");
  if (extra == settings.end() || !extra->is_array()) return {};
  std::vector<std::string> schemes;
  for (const nlohmann::json& scheme : *extra) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  // One refused scheme drops the whole extra list, not just itself, and the opener goes on with
  // the defaults.
  auto checked = LinkSchemes::with_extra(schemes);
  if (!checked) {
    std::cerr << "the URL opener opens only web, mail and phone links: " << checked.error()
              << std::endl;
    return {};
  }
  return std::move(checked).value();
}

}  // namespace

Result<> open_with_registered_handler(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  // A URL without a scheme gives a null `scheme`, which ends as no handler.
  const auto handler = GObjectPtr<GAppInfo>::adopt(
      scheme.get() ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
  if (!handler) return failure(no_link_handler_text(url));
  // No callback is given, so success means that a handler is registered and was asked to start,
  // not that it did.
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
  return success();
}

void add_opener_service(GtkApp& app, CommandDispatch& dispatch, const nlohmann::json& settings) {
  LinkSchemes schemes = link_schemes_of(settings);
  if (settings.value("open_links_on_click", false)) {
    // The script must be made before `schemes` is moved into the commands below, so that both work
    // from the same list.
    app.window_hooks().page_scripts.push_back(open_links_on_click_script(schemes));
  }
  // The application only lends its connection, so a reference is taken for the reveal callback to
  // hold. The connection can be null, which reveal_items handles.
  auto bus = GObjectPtr<GDBusConnection>::add_ref(
      g_application_get_dbus_connection(G_APPLICATION(app.application())));
  add_opener_commands(
      dispatch, app.config().permissions,
      OpenerBackend{
          .open_url = open_with_registered_handler,
          .reveal = [bus](std::vector<std::filesystem::path> paths,
                          std::function<void(Result<>)> done) {
            reveal_items(bus.get(), std::move(paths), std::move(done));
          },
      },
      std::move(schemes));
}

}  // namespace ruvo::gtk
