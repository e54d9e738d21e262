/*
 * Pins down the exact text that starts the program at login: a desktop entry with a quoted Exec
 * line, and a launch agent property list with escaped XML. The LaunchAtLogin tests then work on
 * real files in a temporary folder, where enabling writes the entry, disabling deletes it, and the
 * enabled state follows what the file says. The two halves meet where the written file has to
 * equal autostart_entry_text for the same name and program.
 */
#include "services/launch_at_login/launch_at_login.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/test_files.h"

namespace ruvo {
namespace {

using test::read_file;
using TemporaryFolder = test::TempDir;

// Two rules apply independently. A percent sign is doubled, with or without quotes, because a
// single one starts a field code in an Exec line. A space or a reserved character puts the whole
// argument in quotes, and inside them just the double quote, backtick, dollar sign and backslash
// get a backslash. So "/opt/100%/ruvo" stays unquoted while "/opt/50% off/ruvo" needs both rules.
// An empty argument becomes a pair of quotes, since it would otherwise vanish from the line.
TEST(QuoteExecArgument, quotes_and_escapes_what_the_desktop_would_split_or_expand) {
  const struct {
    std::string argument;
    std::string quoted;
  } cases[] = {
      {"/opt/ruvo/ruvo", "/opt/ruvo/ruvo"},
      {"/opt/100%/ruvo", "/opt/100%%/ruvo"},
      {"/opt/my apps/ruvo", "\"/opt/my apps/ruvo\""},
      {"/opt/it's/ruvo", "\"/opt/it's/ruvo\""},
      {"/opt/say \"hi\"/ruvo", "\"/opt/say \\\"hi\\\"/ruvo\""},
      {"/opt/$HOME/ruvo", "\"/opt/\\$HOME/ruvo\""},
      {"/opt/`id`/ruvo", "\"/opt/\\`id\\`/ruvo\""},
      {"/opt/back\\slash/ruvo", "\"/opt/back\\\\slash/ruvo\""},
      {"/opt/a;b|c&d/ruvo", "\"/opt/a;b|c&d/ruvo\""},
      {"/opt/50% off/ruvo", "\"/opt/50%% off/ruvo\""},
      {"/opt/~x/#y/*z?/(w)/<v>", "\"/opt/~x/#y/*z?/(w)/<v>\""},
      {"", "\"\""},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(quote_exec_argument(argument), quoted) << argument;
  }
}

TEST(AutostartEntry, starts_the_executable_under_the_product_name) {
  auto text = autostart_entry_text("Ruvo", "/opt/Ruvo Beta/ruvo\\app");
  ASSERT_TRUE(text) << text.error();
  // The whole text is compared, so the order of the keys and the final line break are part of what
  // is fixed here.
  EXPECT_EQ(text.value(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Ruvo\n"
            // Quoting doubles the backslash, and the file's own escaping doubles it again.
            "Exec=\"/opt/Ruvo Beta/ruvo\\\\\\\\app\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, starts_a_program_whose_path_holds_a_percent_sign_through_sh) {
  auto text = autostart_entry_text("Ruvo", "/opt/100% sure/ruvo");
  ASSERT_TRUE(text) << text.error();
  // The file holds exec \\"\\$0\\" inside the first quotes. Undoing the file's escaping and then
  // the quoting leaves exec "$0", and sh takes the argument after the command text as $0. The path
  // with the percent sign is thus an argument and not the program of the Exec line. The leading
  // line break makes sure that the key starts its line.
  EXPECT_NE(text->find("\nExec=/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/opt/100%% sure/ruvo\"\n"),
            std::string::npos)
      << text.value();
}

// Only the start of each error is compared, so the text may go on with details. The byte 0xff
// never occurs in UTF-8, which makes the last path invalid.
TEST(AutostartEntry, refuses_paths_the_desktop_cannot_start) {
  const struct {
    std::string path;
    std::string error_start;
  } cases[] = {
      {"ruvo", "the program's path is not absolute"},
      {"", "the program's path is empty"},
      {"/opt/\xff/ruvo", "the program's path is not UTF-8 text"},
  };
  for (const auto& [path, error_start] : cases) {
    auto text = autostart_entry_text("Ruvo", path);
    ASSERT_FALSE(text) << path;
    EXPECT_TRUE(text.error().starts_with(error_start)) << text.error();
  }
}

// An empty or relative value counts as unset, as the XDG rules ask, and the folder under the home
// directory is used instead.
TEST(AutostartFolder, follows_xdg_config_home_when_it_is_absolute) {
  EXPECT_EQ(autostart_folder("/x/config", "/home/ana"), "/x/config/autostart");
  EXPECT_EQ(autostart_folder("", "/home/ana"), "/home/ana/.config/autostart");
  EXPECT_EQ(autostart_folder("relative/config", "/home/ana"), "/home/ana/.config/autostart");
}

TEST(LaunchAtLogin, enable_writes_the_entry_and_disable_removes_it) {
  TemporaryFolder folder;
  // Neither of the two folders exists yet, so enabling has to create both.
  const std::filesystem::path autostart = folder.path() / "config" / "autostart";
  const LaunchAtLogin entry(autostart, "Ruvo", "/opt/ruvo/ruvo");
  EXPECT_EQ(entry.entry_path(), autostart / "Ruvo.desktop");

  // A first start finds no entry, and asking does not make one.
  ASSERT_EQ(entry.is_enabled().value(), false);
  EXPECT_FALSE(std::filesystem::exists(autostart));

  ASSERT_TRUE(entry.enable());
  ASSERT_TRUE(entry.enable()) << "enabling twice replaces the entry";
  EXPECT_TRUE(entry.is_enabled().value());
  EXPECT_EQ(read_file(entry.entry_path()), autostart_entry_text("Ruvo", "/opt/ruvo/ruvo").value());
  // Only the entry: the temporary file of the atomic write is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart),
                          std::filesystem::directory_iterator()),
            1);

  // The second call finds no file and still succeeds, so a caller need not ask for the state
  // first.
  ASSERT_TRUE(entry.disable());
  EXPECT_FALSE(entry.is_enabled().value());
  EXPECT_TRUE(entry.disable()) << "disabling without an entry is not a failure";
}

TEST(LaunchAtLogin, an_entry_switched_off_by_the_desktop_is_not_enabled_until_enabled_again) {
  TemporaryFolder folder;
  const LaunchAtLogin entry(folder.path(), "Ruvo", "/opt/ruvo/ruvo");
  // Either key alone switches an entry off, though the file is there and names the right program.
  // The state therefore depends on the contents and not just on the file's presence.
  const std::string switched_off[] = {
      "[Desktop Entry]\nType=Application\nExec=/opt/ruvo/ruvo\nHidden=true\n",
      "[Desktop Entry]\nType=Application\nExec=/opt/ruvo/ruvo\nX-GNOME-Autostart-enabled=false\n",
  };
  for (const std::string& text : switched_off) {
    // The stream closes at the end of the statement, so the check reads the full text. In the
    // second round this overwrites the entry that the first round enabled.
    std::ofstream(entry.entry_path()) << text;
    EXPECT_FALSE(entry.is_enabled().value()) << text;
    // Enabling has to replace the file; returning early because one exists would leave the entry
    // switched off.
    ASSERT_TRUE(entry.enable());
    EXPECT_TRUE(entry.is_enabled().value());
  }
}

TEST(LaunchAtLogin, enable_fails_with_the_folder_when_it_cannot_be_made) {
  TemporaryFolder folder;
  // A regular file takes the name of the parent folder, so no folder can be made there, whatever
  // rights the test runs with.
  std::ofstream(folder.path() / "config") << "a file where the folder would be";
  const LaunchAtLogin entry(folder.path() / "config" / "autostart", "Ruvo", "/opt/ruvo/ruvo");
  auto enabled = entry.enable();
  ASSERT_FALSE(enabled);
  // Compares the start only: the blocking path must be in it, and the system's reason may follow.
  EXPECT_TRUE(enabled.error().starts_with("cannot create " + (folder.path() / "config").string()))
      << enabled.error();
}

TEST(LaunchAgentPlist, lists_the_program_and_runs_at_load) {
  auto text = launch_agent_plist("com.ruvo.desktop", {"/Applications/Ruvo.app/Contents/MacOS/Ruvo"});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text.value(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "  <key>Label</key>\n"
            "  <string>com.ruvo.desktop</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array>\n"
            "    <string>/Applications/Ruvo.app/Contents/MacOS/Ruvo</string>\n"
            "  </array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(LaunchAgentPlist, escapes_markup_in_every_value) {
  // The label and both arguments hold markup, and together they cover the five characters that XML
  // has entities for.
  auto text = launch_agent_plist("a&b", {"/Apps/R<u>vo \"it's\".app/Ruvo", "--x=1&y=2"});
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("<string>a&amp;b</string>"), std::string::npos);
  EXPECT_NE(text->find("<string>/Apps/R&lt;u&gt;vo &quot;it&apos;s&quot;.app/Ruvo</string>"),
            std::string::npos);
  EXPECT_NE(text->find("<string>--x=1&amp;y=2</string>"), std::string::npos);
  // The raw form must not occur anywhere, so a second, unescaped copy would fail as well.
  EXPECT_EQ(text->find("R<u>"), std::string::npos);
}

TEST(LaunchAgentPlist, refuses_what_xml_cannot_hold) {
  EXPECT_FALSE(launch_agent_plist("ruvo", {}));
  EXPECT_FALSE(launch_agent_plist("ruvo", {std::string("/Apps/a\x01.app")}));
  EXPECT_FALSE(launch_agent_plist("ruvo\xff", {"/Apps/Ruvo.app"}));
}

}  // namespace
}  // namespace ruvo
