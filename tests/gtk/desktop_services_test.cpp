// The platform services against the desktop's real parts: the autostart entry as GIO reads and
// starts it, and items revealed by a file manager on the session bus (ctest runs this under
// dbus-run-session).
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/gtk_parts.h"
#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "platform/gtk/gtk_app.h"
#include "services/launch_at_login/launch_at_login.h"
#include "tests/gtk/main_loop_wait.h"
#include "tests/support/test_files.h"

namespace ruvo::gtk {
namespace {

using test::read_file;
using TemporaryFolder = test::TempDir;


// Folder names that a careless Exec line would split, expand or cut short.
const char* const awkward_folders[] = {
    "plain", "with space", "it's \"quoted\"", "100% sure %u %f", "back\\slash",
    "$HOME and `id`", "semi;colon|pipe&amp", "tab\there", "~tilde #hash *star ?(x)",
};

// For each folder name, writes a small script there, enables an autostart entry for it, launches
// that entry through GIO and compares what the script reports about itself.
TEST(AutostartEntry, the_desktop_starts_the_right_file_whatever_its_path) {
  TemporaryFolder folder;
  const std::filesystem::path marker = folder.path() / "started";
  // The launched script inherits this variable and learns from it where to write.
  g_setenv("RUVO_TEST_MARKER", marker.c_str(), TRUE);
  for (const char* name : awkward_folders) {
    SCOPED_TRACE(name);
    const std::filesystem::path bin = folder.path() / name;
    std::filesystem::create_directories(bin);
    const std::filesystem::path program = bin / "ruvo app";
    // The script writes its own path and its argument count. Its file name holds a space, so even
    // the "plain" folder needs a correctly quoted Exec line.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$RUVO_TEST_MARKER\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const LaunchAtLogin entry(folder.path() / "autostart", "Ruvo", program);
    ASSERT_TRUE(entry.enable());
    // GIO parses the entry itself and returns null when it cannot load it, so the assertion below
    // prints the file's text.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.entry_path().c_str());
    ASSERT_NE(info, nullptr) << read_file(entry.entry_path());
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Ruvo");
    // Started as the desktop starts it at login.
    std::filesystem::remove(marker);
    GError* error = nullptr;
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        << (error ? error->message : "");
    g_object_unref(info);
    // The shell creates the marker before printf fills it, so existence alone is not enough. The
    // marker was removed before the launch, so an earlier round's text cannot end the wait.
    ASSERT_TRUE(iterate_until(
        [&] { return std::filesystem::exists(marker) && !read_file(marker).empty(); }))
        << "the entry did not start the program: " << read_file(entry.entry_path());
    // For "with space" the text must end in "/with space/ruvo app|0". A path split at a blank
    // would start another file or give a count above 0.
    EXPECT_EQ(read_file(marker), program.string() + "|0");
  }
  g_unsetenv("RUVO_TEST_MARKER");
}

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager {
 public:
  explicit FakeFileManager(GDBusConnection* bus) : bus_(bus) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/>"
        "<arg type='s' direction='in'/></method></interface></node>",
        &error);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a caller that finds the name also
    // finds the object.
    registration_ = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                                      node->interfaces[0], &vtable, this,
                                                      nullptr, &error);
    // The registration holds its own reference to the interface description, so the node can be
    // released here.
    g_dbus_node_info_unref(node);
    // Ownership is granted later, from the main loop; on_acquired then sets the flag that the test
    // waits for.
    owner_ = g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, nullptr,
                                          this, nullptr);
  }
  // Both registrations carry a pointer to this object, so they must end before it does.
  ~FakeFileManager() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
  }
  bool acquired = false;
  std::vector<std::string> shown;

 private:
  static void on_acquired(GDBusConnection*, const char*, gpointer self) {
    static_cast<FakeFileManager*>(self)->acquired = true;
  }
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    // The array comes back as an iterator that has to be freed, while "&s" borrows the string from
    // the message.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const char* uri = nullptr;
    // Each URI is borrowed as well; emplace_back makes the copy that outlives the call.
    while (g_variant_iter_next(uris, "&s", &uri)) {
      static_cast<FakeFileManager*>(self)->shown.emplace_back(uri);
    }
    g_variant_iter_free(uris);
    // ShowItems returns no values, but the caller still needs this empty reply to know that the
    // call has ended.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_;
  guint registration_ = 0;
  guint owner_ = 0;
};

TEST(RevealItemInDir, asks_the_file_manager_on_the_session_bus) {
  AppConfig config = config::compiled_config().value();
  // The process id keeps the identifier unique, so a test run at the same time does not own the
  // same application name on the bus.
  config.identifier = "org.ruvo.tests.DesktopServices.pid" + std::to_string(getpid());
  AppParts parts;
  parts.compose = add_program_parts;
  parts.services.push_back({.name = service_names::url_opener});
  auto app = std::make_shared<GtkApp>(std::move(config), std::move(parts));
  auto started = app->start();
  ASSERT_TRUE(started) << started.error();
  // The connection exists only once the application is registered, hence after start().
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app->application()));
  ASSERT_NE(bus, nullptr);
  FakeFileManager file_manager(bus);
  // Without this wait the request could go out before the fake holds the file manager's name.
  ASSERT_TRUE(iterate_until([&] { return file_manager.acquired; }));

  TemporaryFolder folder;
  // The blanks, the percent sign and the hash must all be escaped in a URI: "100% final #2"
  // becomes "100%25%20final%20%232".
  const std::filesystem::path item = folder.path() / "informe 100% final #2.pdf";
  std::ofstream(item) << "pdf";
  std::optional<Answer> answer;
  app->dispatch(PageCall{.command = "plugin:opener|reveal_item_in_dir",
                         .args = {{"paths", {item.string()}}},
                         .window_label = "main",
                         .webview_label = "main",
                         .page_url = std::string(build::SERVICE_ORIGIN) + "/dashboard",
                         .reply = Reply([&answer](Answer given) { answer = given; })});
  // The reply needs the main loop, which also runs the fake's side of the call, so the test
  // iterates it instead of blocking.
  ASSERT_TRUE(iterate_until([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok) << answer->value.dump();
  gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
  // Compares the whole list, so a second request or an extra item would fail too.
  EXPECT_EQ(file_manager.shown, std::vector<std::string>{uri});
  g_free(uri);
}

}  // namespace
}  // namespace ruvo::gtk
