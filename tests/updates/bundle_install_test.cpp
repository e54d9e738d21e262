// Installing a package over a real bundle folder: the replacement beside the bundle, the
// administrator step with permission really denied and a stand-in for pkexec, failures that
// leave the installed bundle and its folder as they were, and an installation killed at every
// step.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "package_builder.h"
#include "test_support.h"
#include "updates/admin_move.h"
#include "updates/bundle_install.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using test::PackageEntry;

std::span<const std::uint8_t> bytes(const std::string& package) {
  return {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()};
}

fs::path standin(std::string_view name) {
  return fs::path(RUVO_SOURCE_DIR) / "tests/updates/pkexec" / name;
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
    options_.pkexec = standin("fails");
  }

  void TearDown() override {
    // A locked folder must be changeable again for the temporary folder to go.
    chmod(apps_.c_str(), 0755);
  }

  Result<> install(const std::string& package) {
    return install_bundle(bytes(package), bundle_, options_);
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

// The administrator cases run the installation in a child process that may not change the
// apps folder: as root, the child gives up its rights for the user nobody (keeping root as its
// real user, which the succeeding stand-in takes back, as pkexec would grant it); as any other
// user, the folder is made read-only.
class AdministratorInstall : public BundleInstall {
 protected:
  void SetUp() override {
    BundleInstall::SetUp();
    if (geteuid() != 0) chmod(apps_.c_str(), 0555);
  }

  Result<> install_unprivileged(const std::string& package) {
    const std::string report = test::run_in_unprivileged_child([&] {
      auto installed = install(package);
      return installed ? std::string("ok") : installed.error();
    });
    if (report == "ok") return success();
    return failure(report);
  }
};

TEST_F(AdministratorInstall, a_refused_or_cancelled_dialog_leaves_the_bundle_in_place) {
  for (const std::string name : {"fails", "cancelled"}) {
    test::write_file(log_, "");
    options_.pkexec = standin(name);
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

TEST_F(AdministratorInstall, granted_rights_put_the_new_bundle_in_place_with_the_old_owner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can stand in for the administrator";
  options_.pkexec = standin("succeeds");
  auto installed = install_unprivileged(new_package_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(pkexec_log(), "succeeds\n");
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  EXPECT_EQ(names_in(apps_), std::vector<std::string>{"My Ruvo"});
  EXPECT_TRUE(names_in(temporary_).empty());
  for (const auto& item : fs::recursive_directory_iterator(bundle_)) {
    struct stat status {};
    lstat(item.path().c_str(), &status);
    EXPECT_EQ(status.st_uid, 0u) << item.path();
  }
  EXPECT_EQ(run_app(bundle_), "2.1.0\n");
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
    const auto tree = test::list_tree(bundle_);
    const std::string version = tree == test::app_bundle_tree("2.0.2")   ? "2.0.2"
                                : tree == test::app_bundle_tree("2.1.0") ? "2.1.0"
                                                                         : "incomplete";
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
}

}  // namespace
}  // namespace ruvo::updates
