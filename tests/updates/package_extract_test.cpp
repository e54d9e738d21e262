// Unpacking update packages into a real folder: the layout with the bundle's own directory
// dropped, permission bits, and packages that are refused before anything lands outside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "package_builder.h"
#include "test_support.h"
#include "updates/package_extract.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using test::PackageEntry;
using Kind = PackageEntry::Kind;

// The first component goes whatever its name is, and empty or "." components after it vanish. A
// ".." component refuses the path even where it would stay inside, as in "Ruvo.app/a/..", while
// names that merely contain two dots are kept.
TEST(EntryTarget, drops_the_first_component_and_refuses_paths_that_leave) {
  // An absent target means the path is refused; an empty one is a valid answer and means the
  // bundle folder itself.
  const struct {
    std::string entry;
    std::optional<std::string> target;
  } cases[] = {
      {"Ruvo.app/Contents/Info.plist", "Contents/Info.plist"},
      {"Ruvo.app/Contents/MacOS/ruvo_app", "Contents/MacOS/ruvo_app"},
      {"whatever/ruvo_app", "ruvo_app"},
      {"Ruvo.app/", ""},
      {"Ruvo.app", ""},
      {"Ruvo.app//a/./b/", "a/b"},
      // A leading "./" is the first component: the bundle lands one level too deep.
      {"./Ruvo.app/Contents/Info.plist", "Ruvo.app/Contents/Info.plist"},
      {"Ruvo.app/a..b/..c", "a..b/..c"},
      {"/abs/x", std::nullopt},
      {"/", std::nullopt},
      {"../x", std::nullopt},
      {"..", std::nullopt},
      {"Ruvo.app/../x", std::nullopt},
      {"Ruvo.app/a/../../x", std::nullopt},
      {"Ruvo.app/a/..", std::nullopt},
  };
  for (const auto& [entry, target] : cases) {
    auto read = entry_target(entry);
    // Comparing the outcomes first, and stopping on a mismatch, ensures that value() is read only
    // from a success.
    ASSERT_EQ(read.ok(), target.has_value()) << entry;
    if (target) {
      EXPECT_EQ(read.value(), *target) << entry;
    }
  }
}

class PackageExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved to a real path, so that a symbolic link somewhere above the temporary folder plays
    // no part in extraction.
    destination_ = fs::canonical(dir_.path()) / "new";
    // A sibling of the extraction folder on purpose: "../outside" from a link directly in "new"
    // leads here, and an entry that climbs one step too far would land in their common parent.
    outside_ = fs::canonical(dir_.path()) / "outside";
    fs::create_directory(destination_);
    fs::create_directory(outside_);
    test::write_file(outside_ / "secret", "secret\n");
  }

  // The package as the downloaded file it is unpacked from.
  fs::path package_file(const std::string& package) {
    const fs::path file = dir_.path() / "package.tar.gz";
    test::write_file(file, package);
    return file;
  }

  // Unpacks into the same folder on each call and does not empty it, so a test whose cases could
  // disturb each other has to do that itself.
  Result<> extract(const std::string& package) {
    return extract_package(package_file(package), destination_);
  }

  // Nothing outside the extraction folder changed.
  void expect_outside_untouched() {
    EXPECT_EQ(test::list_tree(outside_), (test::TreeListing{{"secret", "file 644 secret\n"}}));
    struct stat status {};
    ASSERT_EQ(stat((outside_ / "secret").c_str(), &status), 0);
    // A hard link to the file would leave its content and mode unchanged but raise this count to
    // 2.
    EXPECT_EQ(status.st_nlink, 1u);
    // The parent folder also holds the package and both subfolders, so only the planted name is
    // looked for. The keys are relative paths, so this finds it directly in the parent; the
    // listing above covers the outside folder.
    EXPECT_EQ(test::list_tree(dir_.path()).count("planted"), 0u);
  }

  test::TempDir dir_;
  fs::path destination_;
  fs::path outside_;
};

TEST_F(PackageExtract, bundle_content_lands_in_the_folder_with_its_permission_bits) {
  ASSERT_TRUE(extract(test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0"))));
  // Comparing whole listings also catches files that should not be there, not just missing or
  // wrong ones.
  EXPECT_EQ(test::list_tree(destination_), test::app_bundle_tree("2.1.0"));
  EXPECT_EQ(access((destination_ / "ruvo_app").c_str(), X_OK), 0);
}

TEST_F(PackageExtract, missing_parents_are_created_and_the_root_entry_sets_the_folder_mode) {
  // Folders without an entry of their own get a mode that depends on the mask: 0777 without 022 is
  // 0755, as expected below. Setting it here makes the result independent of the user's settings.
  const mode_t mask = umask(022);
  auto extracted = extract(test::make_package({
      test::directory_entry("Ruvo.app/", 0750),
      test::file_entry("Ruvo.app/Contents/MacOS/ruvo_app", "x", 0700),
  }));
  // Restored before the first assertion, since a failing one returns at once and the mask, which
  // belongs to the whole process, would stay changed for later tests.
  umask(mask);
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_EQ(test::list_tree(destination_), (test::TreeListing{
                                               {"Contents", "dir 755"},
                                               {"Contents/MacOS", "dir 755"},
                                               {"Contents/MacOS/ruvo_app", "file 700 x"},
                                           }));
  // list_tree leaves out the root folder, so the mode that the "Ruvo.app/" entry gives it is read
  // separately.
  struct stat status {};
  ASSERT_EQ(stat(destination_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0750u);
}

TEST_F(PackageExtract, a_read_only_folder_is_still_filled) {
  // The folder's entry comes before the file inside it. If 0555 were applied right away, an
  // ordinary user could not create that file any more.
  ASSERT_TRUE(extract(test::make_package({
      test::directory_entry("Ruvo.app/locked/", 0555),
      test::file_entry("Ruvo.app/locked/file", "x"),
  })));
  EXPECT_EQ(test::list_tree(destination_),
            (test::TreeListing{{"locked", "dir 555"}, {"locked/file", "file 644 x"}}));
  // Deleting a file needs write permission on its folder, so this lets the temporary folder be
  // cleared away.
  fs::permissions(destination_ / "locked", fs::perms::owner_all);
}

// The bundle folder's own mode comes last, so that a read-only bundle can be unpacked by a user
// whom its mode would stop from writing into it.
TEST_F(PackageExtract, a_read_only_bundle_folder_is_filled_by_a_user_without_privileges) {
  // Other users need to pass through this folder to reach the package and the extraction folder.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  // Only root may give a folder away, and only then is it needed: otherwise the user who runs the
  // test already owns it.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(destination_.c_str(), 65534, 65534), 0);
  }
  // Both the bundle folder and the folder inside it are read-only, and each is followed by entries
  // that must still be written into it.
  const std::string package = test::make_package({
      test::directory_entry("Ruvo.app/", 0555),
      test::file_entry("Ruvo.app/ruvo_app", "x", 0755),
      test::directory_entry("Ruvo.app/locked/", 0555),
      test::file_entry("Ruvo.app/locked/file", "y"),
  });
  const fs::path file = package_file(package);
  // The outcome comes back as text, so the check below shows the extraction's own message when it
  // fails.
  const std::string report = test::run_in_unprivileged_child([&] {
    auto extracted = extract_package(file, destination_);
    return extracted ? std::string("ok") : extracted.error();
  });
  ASSERT_EQ(report, "ok");
  EXPECT_EQ(test::list_tree(destination_),
            (test::TreeListing{{"ruvo_app", "file 755 x"},
                               {"locked", "dir 555"},
                               {"locked/file", "file 644 y"}}));
  struct stat status {};
  ASSERT_EQ(stat(destination_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0555u);
  // Both folders need write permission again before their content can be deleted by an ordinary
  // user.
  chmod((destination_ / "locked").c_str(), 0755);
  chmod(destination_.c_str(), 0755);
}

// A bundle has no use for set-user-ID or set-group-ID bits; unpacked by root they would make a
// program run as root.
TEST_F(PackageExtract, set_id_bits_are_never_restored) {
  ASSERT_TRUE(extract(test::make_package({
      test::directory_entry("Ruvo.app/", 02755),
      test::file_entry("Ruvo.app/setuid", "x", 04755),
      test::file_entry("Ruvo.app/setgid", "x", 02755),
      test::file_entry("Ruvo.app/both", "x", 06711),
      test::directory_entry("Ruvo.app/shared/", 03775),
  })));
  // Just the two set-ID bits, 06000, are dropped: 06711 becomes 0711, and 03775 becomes 01775
  // because the sticky bit stays.
  EXPECT_EQ(test::list_tree(destination_), (test::TreeListing{{"setuid", "file 755 x"},
                                                              {"setgid", "file 755 x"},
                                                              {"both", "file 711 x"},
                                                              {"shared", "dir 1775"}}));
  // The bundle folder's own mode is held to the same rule: 02755 becomes 0755.
  struct stat status {};
  ASSERT_EQ(stat(destination_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST_F(PackageExtract, data_that_is_not_a_gzip_tar_archive_is_refused) {
  // Its first half still begins with a genuine gzip header, so that case gets past the first bytes
  // and has to fail later in the data. It is the last row, so anything unpacked before the failure
  // meets no other case.
  const std::string good = test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0"));
  const struct {
    std::string name;
    std::string package;
    // Empty where the wording is not fixed; such a case only has to fail with some message.
    std::string text;
  } cases[] = {
      {"plain tar", test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0"), false),
       "the package is not gzip-compressed data"},
      {"text", "This is not an archive at all, just some words.", ""},
      {"empty", "", ""},
      {"gzip cut short", good.substr(0, good.size() / 2), ""},
  };
  for (const auto& [name, package, text] : cases) {
    auto extracted = extract(package);
    ASSERT_FALSE(extracted) << name;
    if (!text.empty()) {
      EXPECT_EQ(extracted.error(), text) << name;
    }
    EXPECT_FALSE(extracted.error().empty()) << name;
  }
}

TEST_F(PackageExtract, hostile_entries_fail_and_nothing_lands_outside) {
  // The absolute path serves as an entry's own path, as a symbolic link's target and as a hard
  // link's target.
  const std::string outside = outside_.string();
  const struct {
    std::string name;
    // Entries are packed in this order, so in the link cases the symbolic link comes first and the
    // next entry has to pass through it. A hard link is refused even when its target lies inside
    // the bundle.
    std::vector<PackageEntry> entries;
    std::string error;  // part of the failure text
  } cases[] = {
      {"parent step", {test::file_entry("Ruvo.app/../planted", "x")}, "leads outside"},
      {"parent as first step", {test::file_entry("../planted", "x")}, "leads outside"},
      {"deep parent steps", {test::file_entry("Ruvo.app/a/../../../planted", "x")},
       "leads outside"},
      {"absolute path", {test::file_entry(outside + "/planted", "x")}, "absolute path"},
      {"through an absolute symbolic link",
       {test::symlink_entry("Ruvo.app/out", outside),
        test::file_entry("Ruvo.app/out/planted", "x")},
       "symlink"},
      {"through a relative symbolic link",
       {test::symlink_entry("Ruvo.app/up", "../outside"),
        test::file_entry("Ruvo.app/up/planted", "x")},
       "symlink"},
      {"directory through a symbolic link",
       {test::symlink_entry("Ruvo.app/out", outside),
        test::directory_entry("Ruvo.app/out/planted")},
       "symlink"},
      {"hard link to a file outside",
       {{"Ruvo.app/secret", Kind::hardlink, outside + "/secret", 0644}}, "hard link"},
      {"hard link inside",
       {test::file_entry("Ruvo.app/a", "x"), {"Ruvo.app/b", Kind::hardlink, "Ruvo.app/a", 0644}},
       "hard link"},
      {"fifo", {{"Ruvo.app/pipe", Kind::fifo, "", 0644}}, "not a regular file"},
      {"character device", {{"Ruvo.app/null", Kind::device, "", 0644}}, "not a regular file"},
  };
  for (const auto& [name, entries, error] : cases) {
    auto extracted = extract(test::make_package(entries));
    ASSERT_FALSE(extracted) << name;
    EXPECT_NE(extracted.error().find(error), std::string::npos)
        << name << ": " << extracted.error();
    // A failed assertion in this helper returns from the helper only, so the folder is still reset
    // and the remaining cases run.
    expect_outside_untouched();
    // Some cases reuse a name such as "out", so a link left by one would change the next.
    // remove_all deletes symbolic links themselves and does not follow them, so the outside folder
    // survives the reset.
    fs::remove_all(destination_);
    fs::create_directory(destination_);
  }
}

}  // namespace
}  // namespace ruvo::updates
