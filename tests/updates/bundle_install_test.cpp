// Installing a package over a real bundle folder: the replacement beside the bundle, the
// administrator step with permission really denied, a stand-in for pkexec and root's side run
// for real, failures that leave the installed bundle and its folder as they were, and
// installations killed at every step, on both sides.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "package_builder.h"
#include "test_support.h"
#include "config/build_settings.h"
#include "updates/admin_install.h"
#include "updates/base64.h"
#include "updates/bundle_install.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using test::PackageEntry;

// An installation as install_update makes it, with `package` as the downloaded file and
// `signature` as the manifest gave it.
Result<> install_bundle(const std::string& package, const fs::path& bundle,
                        const InstallerOptions& options, const std::string& signature = "") {
  auto installation = Installation::begin(bundle, options);
  if (!installation) return std::move(installation).take_error();
  test::write_file(installation->package_file(), package);
  return installation->install(signature);
}

// The signature of `package` by the key the build trusts, as a manifest carries it.
std::string signature_of(const std::string& package, const fs::path& scratch) {
  const fs::path file = scratch / "signed-package";
  test::write_file(file, package);
  const std::string signature =
      encode_base64(test::minisign_sign(file, test::fixture_key_dir() / "release.key"));
  fs::remove(file);
  fs::remove(file.string() + ".minisig");
  return signature;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What the bundle's executable prints.
std::string run_app(const fs::path& bundle) {
  const fs::path output = bundle.parent_path().parent_path() / "app-output";
  const std::string command =
      shell_quoted((bundle / "ruvo_app").string()) + " > " + shell_quoted(output.string());
  if (std::system(command.c_str()) != 0) return "(did not start)";
  return test::read_file(output);
}

// The version whose complete tree the bundle holds, the old or the new; "incomplete" otherwise.
std::string complete_version_in(const fs::path& bundle) {
  const auto tree = test::list_tree(bundle);
  for (const std::string version : {"2.0.2", "2.1.0"}) {
    if (tree == test::app_bundle_tree(version)) return version;
  }
  return "incomplete";
}

class BundleInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path());
    // Reachable by the unprivileged user of the administrator cases.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    apps_ = root_ / "apps";
    temporary_ = root_ / "tmp";
    fs::create_directories(apps_);
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms::all | fs::perms::sticky_bit);
    bundle_ = apps_ / "My Ruvo";  // the user renamed it; the package calls it Ruvo.app
    test::write_app_bundle(bundle_, "2.0.2");
    log_ = root_ / "pkexec.log";
    test::write_file(log_, "");
    fs::permissions(log_, fs::perms::all);
    setenv("PKEXEC_STANDIN_LOG", log_.c_str(), 1);
    options_.temporary_directory = temporary_;
    options_.pkexec = test::pkexec_standin("fails");
  }

  void TearDown() override {
    // A locked folder must be changeable again for the temporary folder to go.
    chmod(apps_.c_str(), 0755);
  }

  Result<> install(const std::string& package) {
    return install_bundle(package, bundle_, options_);
  }

  // The installed bundle is the old one, and nothing was left beside it or in the temporary
  // folder.
  void expect_unchanged() {
    EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.0.2"));
    EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
    EXPECT_TRUE(names_in(temporary_).empty());
  }

  std::string pkexec_log() const { return test::read_file(log_); }

  test::TempDir dir_;
  fs::path root_, apps_, temporary_, bundle_, log_;
  InstallerOptions options_;
  const std::string new_package_ =
      test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0"));
};

TEST_F(BundleInstall, replaces_a_bundle_in_a_folder_the_user_may_change) {
  for (const bool exchange : {true, false}) {
    options_.exchange = exchange;
    auto installed = install(new_package_);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0")) << exchange;
    EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
    EXPECT_TRUE(names_in(temporary_).empty());
    EXPECT_EQ(run_app(bundle_), "2.1.0\n");
    fs::remove_all(bundle_);
    test::write_app_bundle(bundle_, "2.0.2");
  }
  EXPECT_EQ(pkexec_log(), "");  // no dialog
}

TEST_F(BundleInstall, bundle_gets_a_fresh_modification_time) {
  const auto old_time = fs::last_write_time(bundle_) - std::chrono::hours(24);
  fs::last_write_time(bundle_, old_time);
  ASSERT_TRUE(install(new_package_));
  EXPECT_GT(fs::last_write_time(bundle_), old_time + std::chrono::hours(23));
}

TEST_F(BundleInstall, a_bad_package_fails_before_anything_changes) {
  const struct {
    std::string name;
    std::string package;
  } cases[] = {
      {"not gzip", test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0"), false)},
      {"not an archive", "garbage"},
      {"cut short", new_package_.substr(0, new_package_.size() - 40)},
      {"entry leaving the folder",
       test::make_package({test::file_entry("Ruvo.app/ruvo_app", "x", 0755),
                           test::file_entry("Ruvo.app/../planted", "x")})},
      {"fifo after a read-only folder",
       test::make_package({test::directory_entry("Ruvo.app/ro/", 0555),
                           test::file_entry("Ruvo.app/ro/f", "x"),
                           {"Ruvo.app/ro/pipe", PackageEntry::Kind::fifo, "", 0644}})},
  };
  for (const auto& [name, package] : cases) {
    auto installed = install(package);
    EXPECT_FALSE(installed) << name;
    expect_unchanged();
  }
}

// A person saved the program straight into their downloads, next to their own files, or the
// folder belongs to another program: nothing there is touched, whatever its marker says.
TEST_F(BundleInstall, a_folder_that_is_not_the_programs_own_is_left_as_it_was) {
  const fs::path home = root_ / "ana";
  options_.personal = PersonalFolders{home, {home / "Descargas", home / "Escritorio"}};
  const std::string identifier(build::APP_IDENTIFIER);
  const struct {
    std::string name;
    fs::path folder;
    std::string marker;  // empty: none
  } cases[] = {
      {"saved into the downloads", home / "Descargas", ""},
      {"saved into the downloads, with a marker", home / "Descargas", identifier + "\n"},
      {"the home folder, with a marker", home, identifier + "\n"},
      {"another program's folder", apps_ / "Otro", "org.example.otro\n"},
      {"a folder without a marker", apps_ / "suelto", ""},
  };
  for (const auto& [name, folder, marker] : cases) {
    fs::create_directories(folder);
    test::write_file(folder / "ruvo_app", "#!/bin/sh\necho 2.0.2\n");
    chmod((folder / "ruvo_app").c_str(), 0755);
    test::write_file(folder / "factura-marzo.pdf", "%PDF-1.4 la factura de Ana");
    fs::remove(folder / bundle_marker_name);
    if (!marker.empty()) test::write_file(folder / bundle_marker_name, marker);
    const auto before = test::list_tree(folder.parent_path());

    auto installed = install_bundle(new_package_, folder, options_);
    ASSERT_FALSE(installed) << name;
    EXPECT_EQ(installed.error(), not_own_folder_text(folder, options_.identifier, *options_.personal)) << name;
    EXPECT_EQ(test::list_tree(folder.parent_path()), before) << name;
    EXPECT_EQ(test::read_file(folder / "factura-marzo.pdf"), "%PDF-1.4 la factura de Ana");
    EXPECT_TRUE(names_in(temporary_).empty()) << name;
  }
  EXPECT_EQ(pkexec_log(), "");
}

// A package made before bundles carried the marker gives a bundle that can be updated again.
TEST_F(BundleInstall, the_new_bundle_carries_the_marker) {
  auto entries = test::app_bundle_entries("Ruvo.app", "2.1.0");
  std::erase_if(entries, [](const PackageEntry& entry) {
    return entry.path.ends_with(bundle_marker_name);
  });
  ASSERT_TRUE(install(test::make_package(entries)));
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  ASSERT_TRUE(install(new_package_));
}

// A bundle folder whose mode is read-only (0555) is unpacked, moved and replaced by its owner
// without the administrator step, once over a writable bundle and once over a read-only one.
TEST_F(BundleInstall, a_read_only_bundle_is_replaced_by_its_owner) {
  auto entries = test::app_bundle_entries("Ruvo.app", "2.1.0");
  entries.front().mode = 0555;
  const std::string package = test::make_package(entries);
  for (const bool exchange : {true, false}) {
    options_.exchange = exchange;
    for (int round = 0; round < 2; ++round) {
      if (geteuid() == 0) {
        for (const fs::path& path : {apps_, bundle_}) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        for (const auto& item : fs::recursive_directory_iterator(bundle_)) {
          ASSERT_EQ(lchown(item.path().c_str(), 65534, 65534), 0);
        }
      }
      const std::string report = test::run_in_unprivileged_child([&] {
        auto installed = install(package);
        return installed ? std::string("ok") : installed.error();
      });
      ASSERT_EQ(report, "ok") << "exchange " << exchange << ", round " << round;
      EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
      struct stat status {};
      ASSERT_EQ(stat(bundle_.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0555u);
      EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
    }
    chmod(bundle_.c_str(), 0755);
    fs::remove_all(bundle_);
    test::write_app_bundle(bundle_, "2.0.2");
  }
  EXPECT_EQ(pkexec_log(), "");  // no dialog
}

// A person's installation by install.sh: after the update the entry, icons and metainfo under
// the data folder are the new bundle's, the entry still starts the installed program, and the
// folder stays marked for the next update. Only such an installation is touched, and a failing
// installer never fails the update.
class PersonalInstall : public BundleInstall {
 protected:
  void SetUp() override {
    BundleInstall::SetUp();
    home_ = root_ / "home";
    data_ = home_ / ".local" / "share";
    installed_ = home_ / ".local" / "lib" / options_.identifier;
    options_.personal = PersonalFolders{home_, {}};
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      if (const char* value = getenv(name)) saved_[name] = value;
    }
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }

  void TearDown() override {
    unsetenv("HOME");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    BundleInstall::TearDown();
  }

  // The release package's files beyond the program: its installer and its share/ tree.
  std::vector<PackageEntry> share_entries(const std::string& top, const std::string& version,
                                          const std::string& installer) const {
    const std::string id = options_.identifier;
    return {
        test::file_entry(top + "/install.sh", installer, 0755),
        test::directory_entry(top + "/share"),
        test::directory_entry(top + "/share/applications"),
        test::file_entry(top + "/share/applications/" + id + ".desktop",
                         "[Desktop Entry]\nType=Application\nName=Ruvo\nComment=Ruvo " + version +
                             "\nExec=ruvo_app\nTryExec=ruvo_app\nIcon=" + id + "\n"),
        test::directory_entry(top + "/share/icons"),
        test::directory_entry(top + "/share/icons/hicolor"),
        test::directory_entry(top + "/share/icons/hicolor/32x32"),
        test::directory_entry(top + "/share/icons/hicolor/32x32/apps"),
        test::file_entry(top + "/share/icons/hicolor/32x32/apps/" + id + ".png", "icon " + version),
        test::directory_entry(top + "/share/metainfo"),
        test::file_entry(top + "/share/metainfo/" + id + ".metainfo.xml",
                         "<release version=\"" + version + "\"/>"),
    };
  }

  std::string package(const std::string& version, const std::string& installer) const {
    auto entries = test::app_bundle_entries("Ruvo", version);
    for (auto& entry : share_entries("Ruvo", version, installer)) entries.push_back(entry);
    return test::make_package(entries);
  }

  // Unpacks `version` at `folder` and, when asked, installs it with its own install.sh as a
  // person does.
  void unpack(const fs::path& folder, const std::string& version) {
    fs::create_directories(folder.parent_path());
    const fs::path archive = root_ / "first.tar.gz";
    test::write_file(archive, package(version, installer_));
    fs::create_directories(folder);
    ASSERT_EQ(test::run({"/bin/tar", "-xzf", archive.string(), "-C", folder.string(),
                         "--strip-components=1"}), 0);
  }

  std::string data_file(const std::string& relative) const {
    const fs::path file = data_ / relative;
    return fs::exists(file) ? test::read_file(file) : "(none)";
  }

  std::string entry() const { return data_file("applications/" + options_.identifier + ".desktop"); }
  std::string icon() const {
    return data_file("icons/hicolor/32x32/apps/" + options_.identifier + ".png");
  }
  std::string metainfo() const {
    return data_file("metainfo/" + options_.identifier + ".metainfo.xml");
  }

  fs::path home_, data_, installed_;
  std::map<std::string, std::string> saved_;
  const std::string installer_ = test::read_file(fs::path(RUVO_SOURCE_DIR) / "packaging/install.sh");
};

TEST_F(PersonalInstall, an_update_writes_the_new_entry_icons_and_metainfo) {
  unpack(installed_, "2.0.2");
  ASSERT_EQ(test::run({"/bin/sh", (installed_ / "install.sh").string()}), 0);
  ASSERT_NE(entry().find("Comment=Ruvo 2.0.2"), std::string::npos) << entry();

  for (const char* version : {"2.1.0", "2.2.0"}) {
    auto installed = install_bundle(package(version, installer_), installed_, options_);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(run_app(installed_), std::string(version) + "\n");
    EXPECT_NE(entry().find(std::string("Comment=Ruvo ") + version), std::string::npos) << entry();
    EXPECT_NE(entry().find("\nExec=" + (installed_ / "ruvo_app").string() + "\n"),
              std::string::npos) << entry();
    EXPECT_EQ(icon(), std::string("icon ") + version);
    EXPECT_EQ(metainfo(), std::string("<release version=\"") + version + "\"/>");
    EXPECT_EQ(test::read_file(installed_ / ".ruvo-user-install"), options_.identifier + "\n");
  }
}

TEST_F(PersonalInstall, only_a_marked_installation_in_its_own_place_is_written_again) {
  const struct {
    std::string name;
    fs::path folder;
    bool marked;
  } cases[] = {
      {"unpacked by hand into the installer's folder", installed_, false},
      {"a marked copy in another folder", apps_ / "Ruvo", true},
  };
  for (const auto& [name, folder, marked] : cases) {
    unpack(folder, "2.0.2");
    if (marked) test::write_file(folder / ".ruvo-user-install", options_.identifier + "\n");
    auto installed = install_bundle(package("2.1.0", installer_), folder, options_);
    ASSERT_TRUE(installed) << name << ": " << installed.error();
    EXPECT_EQ(run_app(folder), "2.1.0\n") << name;
    EXPECT_FALSE(fs::exists(data_)) << name;
    EXPECT_FALSE(fs::exists(home_ / ".local/lib" / (options_.identifier + ".new"))) << name;
    fs::remove_all(folder);
  }
}

TEST_F(PersonalInstall, a_failing_installer_leaves_the_update_installed) {
  unpack(installed_, "2.0.2");
  ASSERT_EQ(test::run({"/bin/sh", (installed_ / "install.sh").string()}), 0);
  testing::internal::CaptureStderr();
  auto installed = install_bundle(package("2.1.0", "echo broken >&2; exit 3\n"), installed_,
                                  options_);
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(run_app(installed_), "2.1.0\n");
  EXPECT_NE(errors.find("broken"), std::string::npos) << errors;
  EXPECT_NE(errors.find((installed_ / "install.sh").string()), std::string::npos) << errors;
  EXPECT_NE(entry().find("Comment=Ruvo 2.0.2"), std::string::npos) << entry();
  // The next update still knows the folder for a person's installation.
  EXPECT_EQ(test::read_file(installed_ / ".ruvo-user-install"), options_.identifier + "\n");
}

TEST_F(BundleInstall, a_failed_second_rename_puts_the_installed_bundle_back) {
  options_.exchange = false;
  // Once the bundle is set aside, the new one disappears, so it cannot be moved in.
  options_.on_step = [this](std::string_view step) {
    if (step != "set aside") return;
    for (const auto& item : fs::directory_iterator(apps_)) {
      if (fs::exists(item.path() / "new")) fs::rename(item.path() / "new", root_ / "taken");
    }
  };
  auto installed = install(new_package_);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("cannot move the new bundle to"), std::string::npos)
      << installed.error();
  expect_unchanged();
}

TEST_F(BundleInstall, a_working_folder_that_cannot_be_made_fails_with_the_system_text) {
  options_.temporary_directory = root_ / "missing";
  fs::remove_all(bundle_);
  bundle_ = root_ / "gone" / "My Ruvo";
  auto installed = install(new_package_);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("No such file or directory"), std::string::npos)
      << installed.error();
}

// The administrator cases run as root: the installation runs in a child process that gives up
// its rights for the user nobody (keeping root as its real user, which the succeeding stand-in
// takes back, as pkexec would grant it), and root's side is the test's stand-in for the
// installed program, which runs the real step.
class AdministratorInstall : public BundleInstall {
 protected:
  void SetUp() override {
    BundleInstall::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "only root can stand in for the administrator";
    options_.root_program = test::reachable_copy(RUVO_ROOT_INSTALL_HELPER);
    unsetenv("RUVO_TEST_KILL_AT");
    // Signed here, in this case's own folder: as a member's initial value it ran before the
    // folder existed, in the working folder that every case shares.
    new_signature_ = signature_of(new_package_, root_);
  }

  Result<> install_unprivileged(const std::string& package) {
    const std::string report = test::run_in_unprivileged_child([&] {
      auto installed = install_bundle(package, bundle_, options_, new_signature_);
      return installed ? std::string("ok") : installed.error();
    });
    if (report == "ok") return success();
    return failure(report);
  }

  std::string new_signature_;
};

TEST_F(AdministratorInstall, a_refused_or_cancelled_dialog_leaves_the_bundle_in_place) {
  for (const std::string name : {"fails", "cancelled"}) {
    test::write_file(log_, "");
    options_.pkexec = test::pkexec_standin(name);
    auto installed = install_unprivileged(new_package_);
    ASSERT_FALSE(installed) << name;
    EXPECT_EQ(installed.error(), admin_move_failed_text);
    EXPECT_EQ(pkexec_log(), name + "\n");  // asked once
    expect_unchanged();
  }
}

TEST_F(AdministratorInstall, a_missing_pkexec_fails_like_a_refusal) {
  options_.pkexec = root_ / "no-pkexec";
  auto installed = install_unprivileged(new_package_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), admin_move_failed_text);
  expect_unchanged();
}

// The bundle belongs to another account (uid 4321): the new one is given to it.
TEST_F(AdministratorInstall, granted_rights_put_the_new_bundle_in_place_with_the_old_owner) {
  options_.pkexec = test::pkexec_standin("succeeds");
  constexpr uid_t owner = 4321;
  ASSERT_EQ(lchown(bundle_.c_str(), owner, owner), 0);
  for (const auto& item : fs::recursive_directory_iterator(bundle_)) {
    ASSERT_EQ(lchown(item.path().c_str(), owner, owner), 0);
  }
  auto installed = install_unprivileged(new_package_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(pkexec_log(), "succeeds\n");
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
  EXPECT_TRUE(names_in(temporary_).empty());
  struct stat status {};
  ASSERT_EQ(lstat(bundle_.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, owner);
  for (const auto& item : fs::recursive_directory_iterator(bundle_)) {
    ASSERT_EQ(lstat(item.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, owner) << item.path();
    EXPECT_EQ(status.st_gid, owner) << item.path();
  }
  EXPECT_EQ(run_app(bundle_), "2.1.0\n");
}

// Between the user's check and root's step, another process of the user replaces what the user
// downloaded (the stand-in does it before it grants the rights): root installs only what it
// verified itself.
TEST_F(AdministratorInstall, a_package_changed_after_the_users_check_is_refused_by_root) {
  options_.pkexec = test::pkexec_standin("tampers");
  const fs::path evil = root_ / "evil.tar.gz";
  test::write_file(evil, test::make_package(test::app_bundle_entries("Ruvo.app", "6.6.6")));
  setenv("PKEXEC_TAMPER_DIR", temporary_.c_str(), 1);
  setenv("PKEXEC_TAMPER_WITH", evil.c_str(), 1);
  auto installed = install_unprivileged(new_package_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), admin_move_failed_text);
  EXPECT_EQ(pkexec_log(), "tampers\n");
  expect_unchanged();
}

// Only a program that root alone may change, in folders that root alone may change all the way
// up, is run as root: a copy of the step that this user could change, or put another program in
// the place of, is never handed to pkexec.
TEST_F(AdministratorInstall, a_program_the_user_could_change_is_not_run_as_root) {
  options_.pkexec = test::pkexec_standin("succeeds");
  const fs::path above = root_ / "opt";
  const fs::path copy = above / "bin" / "ruvo_app";
  fs::create_directories(copy.parent_path());
  fs::copy_file(RUVO_ROOT_INSTALL_HELPER, copy);
  const struct {
    std::string name;
    fs::path changed;
    uid_t owner;
    mode_t mode;
  } cases[] = {
      {"the program is the user's", copy, 65534, 0755},
      {"anyone may write the program", copy, 0, 0777},
      {"the group may write its folder", copy.parent_path(), 0, 0775},
      {"a folder above is the user's", above, 65534, 0755},
      {"anyone may write a folder above", above, 0, 0777},
  };
  for (const auto& [name, changed, owner, mode] : cases) {
    for (const fs::path& path : {copy, copy.parent_path(), above}) {
      ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
      ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    ASSERT_EQ(chown(changed.c_str(), owner, 0), 0);
    ASSERT_EQ(chmod(changed.c_str(), mode), 0);
    options_.root_program = copy;
    auto installed = install_unprivileged(new_package_);
    ASSERT_FALSE(installed) << name;
    EXPECT_EQ(installed.error(), std::string(admin_move_failed_text) + ": " + changed.string() +
                                     " may be changed by a user other than root")
        << name;
    EXPECT_EQ(pkexec_log(), "") << name;
    expect_unchanged();
  }
  // Open to all but sticky, as /tmp is: others cannot replace root's entries there.
  ASSERT_EQ(chown(above.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(above.c_str(), 01777), 0);
  options_.root_program = copy;
  auto installed = install_unprivileged(new_package_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(pkexec_log(), "succeeds\n");
}

// Root's side on its own: it acts only on its own bundle, and only on a package file whose copy
// it verified; otherwise nothing beside the bundle changes.
TEST_F(BundleInstall, root_installs_only_its_own_bundle_from_a_package_it_verified) {
  const fs::path package = root_ / "package.tar.gz";
  const std::string signature = signature_of(new_package_, root_);
  const std::string other_signature =
      signature_of(test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.1")), root_);
  const struct {
    std::string name;
    std::function<void(RootInstallRequest&, RootInstallOptions&)> change;
  } cases[] = {
      {"another program's bundle",
       [this](RootInstallRequest&, RootInstallOptions& options) { options.own_bundle = apps_; }},
      {"no marker",
       [this](RootInstallRequest&, RootInstallOptions&) {
         fs::remove(bundle_ / bundle_marker_name);
       }},
      {"the signature of another package",
       [&](RootInstallRequest& request, RootInstallOptions&) {
         request.signature = other_signature;
       }},
      {"the package through a symbolic link",
       [&](RootInstallRequest& request, RootInstallOptions&) {
         fs::create_symlink(package, root_ / "link");
         request.package = root_ / "link";
       }},
      {"a pipe in the package's place",
       [&](RootInstallRequest& request, RootInstallOptions&) {
         mkfifo((root_ / "pipe").c_str(), 0600);
         request.package = root_ / "pipe";
       }},
      {"no package", [&](RootInstallRequest&, RootInstallOptions&) { fs::remove(package); }},
      {"nothing changed", [](RootInstallRequest&, RootInstallOptions&) {}},
  };
  for (const auto& [name, change] : cases) {
    test::write_file(package, new_package_);
    RootInstallRequest request{bundle_, package, signature};
    RootInstallOptions options{bundle_, std::string(build::UPDATE_PUBLIC_KEY), options_};
    change(request, options);
    auto installed = install_as_root(request, options);
    if (name == "nothing changed") {
      ASSERT_TRUE(installed) << installed.error();
      EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
      EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
      continue;
    }
    EXPECT_FALSE(installed) << name;
    if (!fs::exists(bundle_ / bundle_marker_name)) {
      test::write_file(bundle_ / bundle_marker_name, std::string(build::APP_IDENTIFIER) + "\n");
    }
    expect_unchanged();
    for (const std::string scratch : {"link", "pipe"}) fs::remove(root_ / scratch);
  }
}

// The installation is killed after each of its steps in turn; the bundle path then always holds
// a complete application, old or new, that starts.
TEST_F(BundleInstall, killed_at_any_step_leaves_a_complete_application) {
  bool saw_old = false;
  bool finished = false;
  for (int kill_at = 0; !finished; ++kill_at) {
    ASSERT_LT(kill_at, 100) << "the installation never finished";
    const pid_t child = fork();
    if (child == 0) {
      int steps = 0;
      options_.on_step = [&steps, kill_at](std::string_view) {
        if (steps++ == kill_at) raise(SIGKILL);
      };
      _exit(install(new_package_) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    ASSERT_TRUE(fs::is_directory(bundle_)) << "killed at step " << kill_at;
    const std::string version = complete_version_in(bundle_);
    ASSERT_NE(version, "incomplete") << "killed at step " << kill_at;
    EXPECT_EQ(run_app(bundle_), version + "\n") << "killed at step " << kill_at;
    saw_old = saw_old || version == "2.0.2";
    if (finished) {
      EXPECT_EQ(version, "2.1.0");
    }
    // The next round starts from the old bundle.
    fs::remove_all(bundle_);
    test::write_app_bundle(bundle_, "2.0.2");
  }
  EXPECT_TRUE(saw_old);
  // The last installation, which finished, cleaned what the killed ones left beside the bundle.
  EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
}

// Root's side is killed after each of its steps in turn (the copy, the verification, each entry,
// the unpacked bundle, the swap): the bundle path always holds a complete application, the user
// is told the administrator step failed, and the next installation cleans what root left.
TEST_F(AdministratorInstall, root_killed_at_any_step_leaves_a_complete_application) {
  options_.pkexec = test::pkexec_standin("succeeds");
  bool saw_old = false;
  bool finished = false;
  for (int kill_at = 0; !finished; ++kill_at) {
    ASSERT_LT(kill_at, 100) << "the installation never finished";
    setenv("RUVO_TEST_KILL_AT", std::to_string(kill_at).c_str(), 1);
    auto installed = install_unprivileged(new_package_);
    finished = installed.ok();
    if (!finished) {
      EXPECT_EQ(installed.error(), admin_move_failed_text) << "killed at step " << kill_at;
    }

    ASSERT_TRUE(fs::is_directory(bundle_)) << "killed at step " << kill_at;
    const std::string version = complete_version_in(bundle_);
    ASSERT_NE(version, "incomplete") << "killed at step " << kill_at;
    EXPECT_EQ(run_app(bundle_), version + "\n") << "killed at step " << kill_at;
    EXPECT_TRUE(names_in(temporary_).empty()) << "killed at step " << kill_at;
    saw_old = saw_old || version == "2.0.2";
    if (finished) {
      EXPECT_EQ(version, "2.1.0");
    }
    fs::remove_all(bundle_);
    test::write_app_bundle(bundle_, "2.0.2");
  }
  EXPECT_TRUE(saw_old);
  EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
}

// At start-up, the working folders that killed installations left beside the bundle go, unless an
// installation runs there now or the folder is not the program's own.
TEST_F(BundleInstall, start_up_cleans_what_killed_installations_left) {
  const auto leave_stale_folders = [this] {
    for (const std::string name : {".My Ruvo.update-k1Ll3d", ".My Ruvo.update-X"}) {
      fs::create_directories(apps_ / name / "new" / "locked");
      test::write_file(apps_ / name / "new" / "locked" / "ruvo_app", "x");
      chmod((apps_ / name / "new" / "locked").c_str(), 0555);
    }
    fs::create_directories(apps_ / ".Other.update-abc");
    fs::create_directories(apps_ / "My Ruvo.update-abc");
  };
  const std::vector<std::string> others{".Other.update-abc", "My Ruvo", "My Ruvo.update-abc"};
  const std::vector<std::string> all{".My Ruvo.update-X",  ".My Ruvo.update-k1Ll3d",
                                     ".Other.update-abc", "My Ruvo", "My Ruvo.update-abc"};
  const struct {
    std::string name;
    bool held;
    bool marked;
    std::vector<std::string> left;
  } cases[] = {
      {"nothing runs", false, true, others},
      {"an installation runs", true, true, all},
      {"not the program's own folder", false, false, all},
  };
  for (const auto& [name, held, marked, left] : cases) {
    leave_stale_folders();
    if (!marked) fs::remove(bundle_ / bundle_marker_name);
    const int holder = open(apps_.c_str(), O_RDONLY | O_DIRECTORY);
    if (held) {
      ASSERT_EQ(flock(holder, LOCK_EX), 0);
    }
    clean_after_killed_installations(bundle_, options_);
    close(holder);
    EXPECT_EQ(names_in(apps_), left) << name;
    for (const auto& entry : fs::directory_iterator(apps_)) {
      if (entry.path().filename() == "My Ruvo") continue;
      chmod((entry.path() / "new" / "locked").c_str(), 0755);
      fs::remove_all(entry.path());
    }
    if (!marked) {
      test::write_file(bundle_ / bundle_marker_name, std::string(build::APP_IDENTIFIER) + "\n");
    }
  }
}

// A working folder of an installation that still runs is never taken for a stale one: a second
// installation into the same folder, made while the first is held after unpacking, leaves the
// first one's folder alone, and both finish.
TEST_F(BundleInstall, a_running_installations_working_folder_is_left_to_it) {
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t child = fork();
  if (child == 0) {
    options_.on_step = [&](std::string_view step) {
      if (step != "extracted") return;
      char byte = 'x';
      (void)!write(from_child[1], &byte, 1);
      (void)!read(to_child[0], &byte, 1);  // held here until the parent lets go
    };
    _exit(install(new_package_) ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(from_child[0], &byte, 1), 1);  // the child has its working folder
  const std::vector<std::string> beside = names_in(apps_);
  ASSERT_EQ(beside.size(), 2u);

  // Run beside this thread, so that an installation that waited for the first could not hang
  // the test.
  auto second = std::async(std::launch::async, [&] { return install(new_package_); });
  const bool ended = second.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_EQ(names_in(apps_), beside);  // the first one's working folder is still there
  ASSERT_EQ(write(to_child[1], &byte, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(ended) << "the second installation waited for the first";
  auto second_installed = second.get();
  EXPECT_TRUE(second_installed) << second_installed.error();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first installation failed";
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
}

}  // namespace
}  // namespace ruvo::updates
