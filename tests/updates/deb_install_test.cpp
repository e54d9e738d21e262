// Updating a program installed from a Debian package: dpkg installs the new package, as root and
// through the administrator step, working on a scratch root so that the machine's own package
// database is never touched; a package of the other kind is refused before anything changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "package_builder.h"
#include "test_support.h"
#include "updates/admin_install.h"
#include "updates/base64.h"
#include "updates/bundle_install.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

class DebInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "dpkg installs as root only";
    root_ = fs::canonical(dir_.path());
    chmod(root_.c_str(), 0755);  // reachable by the unprivileged user of the administrator case
    system_ = root_ / "system";
    fs::create_directories(system_ / "var/lib/dpkg/info");
    fs::create_directories(system_ / "var/lib/dpkg/updates");
    test::write_file(system_ / "var/lib/dpkg/status", "");
    test::write_file(system_ / "var/lib/dpkg/available", "");
    temporary_ = root_ / "tmp";
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms::all | fs::perms::sticky_bit);
    log_ = root_ / "pkexec.log";
    test::write_file(log_, "");
    fs::permissions(log_, fs::perms::all);
    setenv("PKEXEC_STANDIN_LOG", log_.c_str(), 1);

    old_deb_ = make_deb("2.0.2");
    new_deb_ = make_deb("2.1.0");
    ASSERT_EQ(test::run({"/usr/bin/dpkg", "--root=" + system_.string(), "--install",
                         (root_ / "ruvo-2.0.2.deb").string()}),
              0);
    ASSERT_EQ(installed_version(), "2.0.2");
    bundle_ = system_ / "usr/lib/ruvo";

    options_.kind = "deb";
    options_.dpkg = {"/usr/bin/dpkg", "--root=" + system_.string()};
    options_.temporary_directory = temporary_;
    options_.pkexec = test::pkexec_standin("fails");
    options_.root_program = test::reachable_copy(RUVO_ROOT_INSTALL_HELPER);
  }

  // A package named ruvo whose program prints its version, as dpkg-deb builds it.
  std::string make_deb(const std::string& version) {
    const fs::path tree = root_ / ("tree-" + version);
    fs::create_directories(tree / "DEBIAN");
    test::write_file(tree / "DEBIAN/control", "Package: ruvo\nVersion: " + version +
                                                  "\nArchitecture: all\n"
                                                  "Maintainer: Ruvo <desktop@ruvo.ai>\n"
                                                  "Description: test package\n");
    fs::create_directories(tree / "usr/lib/ruvo");
    test::write_file(tree / "usr/lib/ruvo/ruvo_app", "#!/bin/sh\necho " + version + "\n");
    chmod((tree / "usr/lib/ruvo/ruvo_app").c_str(), 0755);
    const fs::path deb = root_ / ("ruvo-" + version + ".deb");
    EXPECT_EQ(test::run({"/usr/bin/dpkg-deb", "--root-owner-group", "-Zgzip", "--build",
                         tree.string(), deb.string()}),
              0);
    return test::read_file(deb);
  }

  std::string installed_version() const {
    return test::output_of("dpkg-query --root='" + system_.string() + "' -W -f '${Version}' ruvo");
  }

  std::string signature_of(const std::string& package) {
    const fs::path file = root_ / "to-sign";
    test::write_file(file, package);
    return encode_base64(test::minisign_sign(file, test::fixture_key_dir() / "release.key"));
  }

  Result<> install(const std::string& package, const std::string& signature = "") {
    auto installation = Installation::begin(bundle_, options_);
    if (!installation) return std::move(installation).take_error();
    test::write_file(installation->package_file(), package);
    return installation->install(signature);
  }

  bool temporary_is_empty() const { return fs::is_empty(temporary_); }

  test::TempDir dir_;
  fs::path root_, system_, temporary_, log_, bundle_;
  std::string old_deb_, new_deb_;
  InstallerOptions options_;
};

TEST_F(DebInstall, root_has_dpkg_install_the_new_package) {
  auto installed = install(new_deb_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed_version(), "2.1.0");
  EXPECT_EQ(test::output_of("'" + (bundle_ / "ruvo_app").string() + "'"), "2.1.0");
  EXPECT_TRUE(temporary_is_empty());
  EXPECT_EQ(test::read_file(log_), "");  // no dialog
}

// A user: the password dialog, then root's own check of the package and dpkg.
TEST_F(DebInstall, a_user_updates_through_the_administrator_step) {
  setenv("RUVO_TEST_DPKG_ROOT", system_.c_str(), 1);
  const std::string signature = signature_of(new_deb_);
  const struct {
    std::string standin;
    std::string error;  // empty: installed
    std::string version;
  } cases[] = {
      {"cancelled", std::string(admin_move_failed_text), "2.0.2"},
      {"succeeds", "", "2.1.0"},
  };
  for (const auto& [standin, error, version] : cases) {
    test::write_file(log_, "");
    options_.pkexec = test::pkexec_standin(standin);
    const std::string report = test::run_in_unprivileged_child([&] {
      auto installed = install(new_deb_, signature);
      return installed ? std::string() : installed.error();
    });
    EXPECT_EQ(report, error) << standin;
    EXPECT_EQ(test::read_file(log_), standin + "\n");
    EXPECT_EQ(installed_version(), version) << standin;
    EXPECT_TRUE(temporary_is_empty()) << standin;
  }
  unsetenv("RUVO_TEST_DPKG_ROOT");
}

// A manifest may offer either kind of package under its fallback key: each installation takes
// only its own, and a kind the program does not update itself takes none.
TEST_F(DebInstall, a_package_of_another_kind_is_refused_before_anything_changes) {
  const fs::path folder = root_ / "apps" / "My Ruvo";
  test::write_app_bundle(folder, "2.0.2");
  const std::string folder_package =
      test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0"));
  const struct {
    std::string name;
    std::string kind;
    fs::path bundle;
    std::string package;
    std::string error;
  } cases[] = {
      {"a folder package for a .deb installation", "deb", bundle_, folder_package,
       "the update is not a Debian package"},
      {"a .deb for a folder installation", "app", folder, new_deb_,
       "the update is a Debian package"},
      {"a .deb cut short", "deb", bundle_, new_deb_.substr(0, new_deb_.size() / 2),
       "dpkg could not install the update"},
      {"an rpm installation", "rpm", bundle_, new_deb_,
       "this installation (rpm) is updated by its package manager"},
  };
  for (const auto& [name, kind, bundle, package, error] : cases) {
    options_.kind = kind;
    bundle_ = bundle;
    auto installed = install(package);
    ASSERT_FALSE(installed) << name;
    EXPECT_TRUE(installed.error().starts_with(error)) << name << ": " << installed.error();
    EXPECT_EQ(installed_version(), "2.0.2") << name;
    EXPECT_EQ(test::list_tree(folder), test::app_bundle_tree("2.0.2")) << name;
    EXPECT_TRUE(temporary_is_empty()) << name;
    bundle_ = system_ / "usr/lib/ruvo";
  }
}

}  // namespace
}  // namespace ruvo::updates
