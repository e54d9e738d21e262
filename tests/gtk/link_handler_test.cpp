// Links of a scheme a build lists reach the program the desktop registers for that scheme, found
// through GIO in scratch user folders; a scheme that no program takes is refused with its text.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include "tests/gtk/main_loop_wait.h"
#include "services/opener/opener_service_gtk.h"
#include "services/opener/url_opener.h"
#include "tests/support/test_files.h"

namespace ruvo::gtk {
namespace {

constexpr const char* scheme = "ruvo-test-sign";

// The program registered for the test's scheme writes each link it is given to a file.
class ScratchDesktop {
 public:
  ScratchDesktop() {
    const auto data = folder_.path() / "data";
    const auto config = folder_.path() / "config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    const auto handler = folder_.path() / "signer";
    test::write_file(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + received_.string() + "'\n");
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    test::write_file(data / "applications" / "ruvo-test-signer.desktop",
                     "[Desktop Entry]\nType=Application\nName=Test signer\nExec=" +
                         handler.string() + " %u\nMimeType=x-scheme-handler/" + scheme +
                         ";\nNoDisplay=true\n");
    test::write_file(config / "mimeapps.list", std::string("[Default Applications]\n") +
                                                   "x-scheme-handler/" + scheme +
                                                   "=ruvo-test-signer.desktop\n");
    // GIO reads the folders once, at its first look-up, which comes after this.
    g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
  }

  std::string received() const {
    std::error_code error;
    return std::filesystem::exists(received_, error) ? test::read_file(received_) : "";
  }

 private:
  test::TempDir folder_;
  std::filesystem::path received_ = folder_.path() / "received.txt";
};

TEST(LinkHandler, the_registered_program_receives_the_link_and_an_unclaimed_scheme_is_refused) {
  ScratchDesktop desktop;
  const std::string link = std::string(scheme) + "://sign?op=sign&id=7&dat=a%20b";
  const Result<> opened = open_with_registered_handler(link);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(iterate_until([&] { return !desktop.received().empty(); }));
  EXPECT_EQ(desktop.received(), link + "\n");

  for (const std::string unclaimed : {"ruvo-test-unclaimed:sign?id=7", "ruvo-test-unclaimed://x"}) {
    const Result<> refused = open_with_registered_handler(unclaimed);
    ASSERT_FALSE(refused) << unclaimed;
    EXPECT_EQ(refused.error(), no_link_handler_text(unclaimed));
  }
  EXPECT_EQ(no_link_handler_text("ruvo-test-unclaimed:sign?id=7"),
            "Cannot open url ruvo-test-unclaimed:sign?id=7: no program on this computer opens "
            "ruvo-test-unclaimed: links");
  EXPECT_EQ(desktop.received(), link + "\n");
}

}  // namespace
}  // namespace ruvo::gtk
