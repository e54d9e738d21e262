// Which folder an update may replace: only one that carries this application's bundle marker,
// and never the home folder, the person's own folders (in their language) or a system folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>

#include "tests/support/test_files.h"
#include "base/translation.h"
#include "updates/bundle_folder.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

// A Spanish desktop's folders.
PersonalFolders spanish_desktop() {
  // The home folder comes first, then the special folders. Passing them in keeps the cases below
  // independent of the account that runs the tests.
  return {"/home/ana",
          {"/home/ana/Escritorio", "/home/ana/Descargas", "/home/ana/Documentos",
           "/home/ana/Música", "/home/ana/Imágenes", "/home/ana/Vídeos",
           "/home/ana/Plantillas", "/home/ana/Público"}};
}

TEST(BundleFolder, system_home_and_personal_folders_are_shared_and_bundle_folders_are_not) {
  // A shared folder is matched as itself, not as a prefix: /opt is shared, /opt/ruvo is not.
  // Spelling makes no difference, so a trailing slash or /usr/bin/../bin gives the same answer as
  // /usr/bin.
  const struct {
    const char* folder;
    bool shared;
  } cases[] = {
      {"/usr/bin", true},
      {"/usr/bin/", true},
      {"/usr/local/bin", true},
      {"/usr/share", true},
      {"/opt", true},
      {"/", true},
      {"/tmp", true},
      {"/usr/bin/../bin", true},
      {"/home/ana", true},
      {"/home/ana/", true},
      {"/home/ana/Descargas", true},
      {"/home/ana/Descargas/", true},
      {"/home/ana/Escritorio", true},
      {"/home/ana/Documentos", true},
      {"/home/ana/Público", true},
      {"/home/ana/.local/bin", true},
      {"/home/ana/.local/opt", true},
      {"/home/ana/Downloads", true},  // English folders whatever the desktop says
      {"/Applications", true},
      {"/opt/ruvo", false},
      {"/usr/lib/ruvo", false},
      {"/home/ana/.local/opt/ruvo", false},
      {"/home/ana/Descargas/Ruvo", false},  // a folder of its own inside the downloads
      {"/Applications/Ruvo.app", false},
      {"/home/ana/build/app", false},
  };
  for (const auto& [folder, shared] : cases) {
    EXPECT_EQ(is_shared_folder(folder, spanish_desktop()), shared) << folder;
  }
}

// Builds a small home folder with two personal folders inside a temporary one; the TempDir member
// removes it all, so no TearDown is needed.
class OwnFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The system's temporary folder may be reached through a link. Resolving it first means that
    // the paths expected here are already in their final form.
    home_ = fs::canonical(dir_.path()) / "ana";
    // Escritorio is listed but not created here; make_folder creates it for the case that marks
    // it.
    personal_ = {home_, {home_ / "Descargas", home_ / "Escritorio"}};
    fs::create_directories(home_ / "Descargas");
  }

  fs::path make_folder(const std::string& relative, const std::string& marker) {
    // Joining an empty path would add a trailing slash to the home folder, so that case takes
    // home_ as it is.
    const fs::path folder = relative.empty() ? home_ : home_ / relative;
    fs::create_directories(folder);
    // An empty marker text means that no file is written, which differs from the "\n" case, where
    // the file exists but names no application.
    if (!marker.empty()) std::ofstream(folder / bundle_marker_name) << marker;
    return folder;
  }

  test::TempDir dir_;
  fs::path home_;
  PersonalFolders personal_;
};

TEST_F(OwnFolder, only_a_folder_marked_for_this_application_is_its_own) {
  const fs::path elsewhere = make_folder("elsewhere", "ai.ruvo.desktop\n");
  // The identifier has to match as a whole, with or without a final line feed, so
  // ai.ruvo.desktop.beta is refused. A correct marker is not enough either: the home folder, the
  // downloads and the desktop stay refused even when marked.
  const struct {
    std::string name;
    std::string folder;
    std::string marker;  // empty: none
    bool own;
  } cases[] = {
      {"marked", ".local/opt/ruvo", "ai.ruvo.desktop\n", true},
      {"marked without a line feed", ".local/opt/ruvo2", "ai.ruvo.desktop", true},
      {"no marker", "apps/ruvo", "", false},
      {"another application's marker", "apps/other", "org.example.other\n", false},
      {"a longer identifier", "apps/longer", "ai.ruvo.desktop.beta\n", false},
      {"an empty marker", "apps/empty", "\n", false},
      {"the downloads folder, marked", "Descargas", "ai.ruvo.desktop\n", false},
      {"the desktop, marked", "Escritorio", "ai.ruvo.desktop\n", false},
      {"the home folder, marked", "", "ai.ruvo.desktop\n", false},
  };
  for (const auto& [name, folder, marker, own] : cases) {
    const fs::path path = make_folder(folder, marker);
    auto checked = check_own_folder(path, "ai.ruvo.desktop", personal_);
    EXPECT_EQ(bool(checked), own) << name;
    // The error is read only when there is one, so a folder wrongly accepted fails the expectation
    // above without asking a successful result for its error.
    if (!own && !checked) {
      EXPECT_EQ(checked.error(), not_own_folder_text(path, "ai.ruvo.desktop", personal_)) << name;
    }
  }
  // A marker that is a link to one elsewhere does not make a folder the program's own.
  const fs::path linked = make_folder("apps/linked", "");
  // The link leads to a valid marker, so a check that simply followed it would accept this folder.
  fs::create_symlink(elsewhere / bundle_marker_name, linked / bundle_marker_name);
  EXPECT_FALSE(check_own_folder(linked, "ai.ruvo.desktop", personal_));
}

TEST_F(OwnFolder, the_refusal_names_the_folder_that_the_installer_installs_into) {
  const fs::path downloads = home_ / "Descargas";
  const std::string text = not_own_folder_text(downloads, "ai.ruvo.desktop", personal_);
  // The text goes through tr, so the comparison holds in whichever language is active. The
  // placeholders are then filled by hand.
  std::string expected = ruvo::tr(
      "The update cannot be installed: the program is not installed in a folder of its own, and "
      "its folder {folder} is not replaced, since it may hold other files. Install the program "
      "with the install.sh of its release package, which puts it into {install folder}, and "
      "start it from there.");
  // 8 and 16 are the lengths of "{folder}" and "{install folder}". The first search cannot hit the
  // second placeholder, which has a space and not a brace before "folder}".
  expected.replace(expected.find("{folder}"), 8, downloads.string());
  const std::string install_folder = (home_ / ".local/lib/ai.ruvo.desktop").string();
  expected.replace(expected.find("{install folder}"), 16, install_folder);
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find(install_folder), std::string::npos) << text;
  EXPECT_EQ(text.find(".local/opt"), std::string::npos) << text;
}

TEST_F(OwnFolder, written_marker_makes_the_folder_its_own) {
  const fs::path folder = make_folder("new", "");
  // Writing and checking have to agree on the marker's name and content, so the file made here is
  // read back by the real check.
  ASSERT_TRUE(write_bundle_marker(folder, "ai.ruvo.desktop"));
  EXPECT_TRUE(check_own_folder(folder, "ai.ruvo.desktop", personal_));
}

// GLib reads the person's folders once per process, so the check runs in a fresh copy of this
// test program, which inherits the Spanish desktop's settings from this one.
TEST(PersonalFolders, are_the_desktops_folders_in_the_persons_language) {
  // In this style the child starts the test program anew and runs this test from the top, so GLib
  // has nothing cached. A plain fork would inherit folders that an earlier test had already made
  // it read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::optional<test::TempDir> dir;
  fs::path home;
  // Set only in the child, which reuses the parent's folder. Its dir stays empty, so it neither
  // creates a second home nor deletes the one the parent still owns.
  if (const char* inherited = std::getenv("RUVO_TEST_SPANISH_HOME")) {
    home = inherited;
  } else {
    dir.emplace();
    home = fs::canonical(dir->path());
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
    // All three variables have to be set before EXPECT_EXIT starts the child, since the child
    // inherits them. XDG_CONFIG_HOME leads GLib to the user-dirs.dirs file written above.
    setenv("RUVO_TEST_SPANISH_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  }
  // The block runs in the child alone, and its verdict travels back as the exit code: 0 when the
  // home and all three folders are found and count as shared, 1 otherwise. The folders need not
  // exist; only their configured names matter.
  EXPECT_EXIT(
      {
        const PersonalFolders found = personal_folders();
        bool all = found.home == home && is_shared_folder(home);
        for (const char* name : {"Escritorio", "Descargas", "Documentos"}) {
          all = all && std::find(found.special.begin(), found.special.end(), home / name) !=
                           found.special.end();
          all = all && is_shared_folder(home / name);
        }
        std::_Exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ruvo::updates
