// The executable name that a bundle's Contents/Info.plist gives, and the restart target.
#include <gtest/gtest.h>

#include <fstream>

#include "updates/info_plist.h"
#include "updates/restart_target.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

// Wraps the entries of one dictionary in a complete property list, so that a case spells out just
// the part it is about.
std::string plist(std::string_view dict_body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
)" + std::string(dict_body) + "\n</dict>\n</plist>\n";
}

// The name is taken as decoded text: in the third case &amp; becomes & and &#x41; becomes A, which
// gives "a&bA". In the last case the nested entry comes first in the file, so a plain search for
// the first matching key would wrongly find "inner".
TEST(InfoPlist, reads_the_executable_name_of_the_top_level_dictionary) {
  const struct {
    std::string text;
    std::string name;
  } cases[] = {
      {plist("<key>CFBundleExecutable</key><string>ruvo_app</string>"), "ruvo_app"},
      {plist("  <key>CFBundleName</key>\n  <string>Ruvo</string>\n"
             "  <key>CFBundleExecutable</key>\n  <string>Ruvo Helper</string>\n"),
       "Ruvo Helper"},
      // Entities and comments as an XML writer may leave them.
      {plist("<!-- main --><key>CFBundleExecutable</key><string>a&amp;b&#x41;</string>"), "a&bA"},
      // A nested dictionary's entry is not the bundle's.
      {plist("<key>Other</key><dict><key>CFBundleExecutable</key><string>inner</string></dict>"
             "<key>CFBundleExecutable</key><string>outer</string>"),
       "outer"},
  };
  for (const auto& [text, name] : cases) {
    auto read = bundle_executable_name(text);
    // The assertion has to come before value(), which needs a successful result.
    ASSERT_TRUE(read) << read.error() << "\n" << text;
    EXPECT_EQ(read.value(), name);
  }
}

TEST(InfoPlist, refuses_lists_without_a_usable_name) {
  // The name becomes the last part of a path inside the bundle, so one with a slash, or "..",
  // could lead elsewhere and is refused like an empty one. The other rows lack the key at the top
  // level, give it a number, or are no complete XML list: the start of a binary list, a text cut
  // short and no text at all.
  for (const std::string& text :
       {plist(""), plist("<key>CFBundleName</key><string>ruvo_app</string>"),
        plist("<key>CFBundleExecutable</key><integer>3</integer>"),
        plist("<key>CFBundleExecutable</key><string></string>"),
        plist("<key>CFBundleExecutable</key><string>../../bin/sh</string>"),
        plist("<key>CFBundleExecutable</key><string>..</string>"),
        plist("<key>Other</key><dict><key>CFBundleExecutable</key><string>x</string></dict>"),
        std::string("bplist00\x01\x02", 10), std::string("<plist><dict><key>"),
        std::string("")}) {
    EXPECT_FALSE(bundle_executable_name(text)) << text;
  }
}

// Gives each test a new folder to build bundles in and removes it with its contents afterwards.
class RestartTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ruvo-restart-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a string of its own that
    // can be changed. The fatal assertion keeps a test from running with an empty root_.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path make_app_bundle(std::string_view info_plist) {
    const fs::path bundle = root_ / "Ruvo.app";
    fs::create_directories(bundle / "Contents" / "MacOS");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it. Opening it also empties an earlier list, which lets a loop call this
    // again for the same bundle.
    std::ofstream(bundle / "Contents" / "Info.plist") << info_plist;
    return bundle;
  }

  fs::path root_;
};

// The running program is the shell that the launcher became, or an older version's only
// program, or a copy renamed by hand: the restart goes through the launcher all the same.
TEST_F(RestartTarget, folder_bundle_restarts_its_launcher_whatever_program_runs) {
  // The folder stays empty: the answer has to be the launcher's path even though no such file
  // exists.
  const fs::path bundle = root_ / "ruvo";
  fs::create_directories(bundle);
  for (const char* running : {"ruvo_shell", "ruvo_app", "ruvo-copy"}) {
    EXPECT_EQ(restart_executable(bundle, bundle / running), bundle / "ruvo_app") << running;
  }
}

TEST_F(RestartTarget, app_bundle_restarts_what_the_new_info_plist_names) {
  // The list names another program than the one running, as after an update that renamed it, and
  // the restart has to follow the list.
  const fs::path bundle =
      make_app_bundle(plist("<key>CFBundleExecutable</key><string>ruvo_next</string>"));
  EXPECT_EQ(restart_executable(bundle, bundle / "Contents/MacOS/ruvo_app"),
            bundle / "Contents/MacOS/ruvo_next");
}

TEST_F(RestartTarget, app_bundle_without_a_readable_name_restarts_the_current_path) {
  // A text that does not parse and a name with a slash are treated alike: the path of the running
  // program is kept.
  for (const std::string& text :
       {std::string("not xml"), plist("<key>CFBundleExecutable</key><string>a/b</string>")}) {
    const fs::path bundle = make_app_bundle(text);
    EXPECT_EQ(restart_executable(bundle, bundle / "Contents/MacOS/ruvo_app"),
              bundle / "Contents/MacOS/ruvo_app");
  }
  // The bundle of the last round is still there, so removing its list leaves the third case, a
  // bundle with no list at all.
  fs::remove(root_ / "Ruvo.app/Contents/Info.plist");
  EXPECT_EQ(restart_executable(root_ / "Ruvo.app", root_ / "Ruvo.app/Contents/MacOS/ruvo_app"),
            root_ / "Ruvo.app/Contents/MacOS/ruvo_app");
}

}  // namespace
}  // namespace ruvo::updates
