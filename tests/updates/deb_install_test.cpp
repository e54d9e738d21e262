// Updating a program installed from a Debian package: apt installs the new package with the
// dependencies it adds from a local repository, as root and through the administrator step,
// working on a scratch root whose package database, apt configuration and repository are the
// test's own, so that the machine's own are never touched. A release that fails leaves the
// installed version in place and dpkg with nothing unfinished; a package of the other kind is
// refused before anything changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "package_builder.h"
#include "test_support.h"
#include "updates/admin_install.h"
#include "updates/base64.h"
#include "updates/bundle_install.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

struct DebSpec {
  std::string name;
  std::string version;
  std::string depends;
  std::string conflicts;
  int postinst_status = -1;  // none when negative
};

// Holds a package manager's lock from another process, as apt does while it works, until it
// is let go or goes.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file) {
    int ready[2], release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      const int descriptor = open(file.c_str(), O_RDWR | O_CREAT, 0640);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const bool locked = descriptor >= 0 && fcntl(descriptor, F_SETLK, &lock) == 0;
      (void)!write(ready[1], locked ? "y" : "n", 1);
      char ignored;
      (void)!read(release[0], &ignored, 1);  // returns when the holder lets go
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char answer = 'n';
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "cannot lock " << file;
    close(ready[0]);
  }
  ~LockHolder() {
    let_go();
    waitpid(pid_, nullptr, 0);
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    if (release_ >= 0) close(release_);
    release_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  std::mutex mutex_;
};

// Standard error, ours and our children's, read as it is written, with `on_line` told of each
// piece; restored when the watch goes.
class StderrWatch {
 public:
  explicit StderrWatch(std::function<void(const std::string&)> on_text)
      : on_text_(std::move(on_text)) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    saved_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    reader_ = std::thread([this, from = ends[0]] {
      char buffer[4096];
      for (ssize_t length; (length = read(from, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        text_.append(buffer, static_cast<std::size_t>(length));
        on_text_(text_);
      }
      close(from);
    });
  }
  ~StderrWatch() { finish(); }
  // Restores standard error and gives all that was written.
  std::string finish() {
    if (saved_ >= 0) {
      fflush(stderr);
      dup2(saved_, STDERR_FILENO);  // the pipe's last writer goes: the reader ends
      close(saved_);
      saved_ = -1;
      reader_.join();
    }
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::function<void(const std::string&)> on_text_;
  int saved_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

class DebInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "apt and dpkg install as root only";
    root_ = fs::canonical(dir_.path());
    chmod(root_.c_str(), 0755);  // reachable by the unprivileged user of the administrator case
    temporary_ = root_ / "tmp";
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms::all | fs::perms::sticky_bit);
    log_ = root_ / "pkexec.log";
    test::write_file(log_, "");
    fs::permissions(log_, fs::perms::all);
    setenv("PKEXEC_STANDIN_LOG", log_.c_str(), 1);

    make_repository({{"ruvo-helper", "1.0"},
                     {"ruvo-broken-helper", "1.0", "", "", 1},
                     {"letterhead", "1.0"}});
    new_deb_ = make_deb({"ruvo", "2.1.0", "ruvo-helper (>= 1.0)"});
    make_system();

    options_.kind = "deb";
    options_.temporary_directory = temporary_;
    options_.pkexec = test::pkexec_standin("fails");
    options_.root_program = test::reachable_copy(RUVO_ROOT_INSTALL_HELPER);
  }

  void TearDown() override { unsetenv("APT_CONFIG"); }

  // A package whose program prints its version, as dpkg-deb builds it.
  std::string make_deb(const DebSpec& spec) {
    const fs::path tree = root_ / ("tree-" + spec.name + "-" + spec.version);
    fs::remove_all(tree);
    fs::create_directories(tree / "DEBIAN");
    std::string control = "Package: " + spec.name + "\nVersion: " + spec.version +
                          "\nArchitecture: all\nMaintainer: Ruvo <desktop@ruvo.ai>\n";
    if (!spec.depends.empty()) control += "Depends: " + spec.depends + "\n";
    if (!spec.conflicts.empty()) control += "Conflicts: " + spec.conflicts + "\n";
    test::write_file(tree / "DEBIAN/control", control + "Description: test package\n");
    if (spec.postinst_status >= 0) {
      test::write_file(tree / "DEBIAN/postinst",
                       "#!/bin/sh\nexit " + std::to_string(spec.postinst_status) + "\n");
      chmod((tree / "DEBIAN/postinst").c_str(), 0755);
    }
    const fs::path program = tree / "usr/lib" / spec.name / "ruvo_app";
    fs::create_directories(program.parent_path());
    test::write_file(program, "#!/bin/sh\necho " + spec.version + "\n");
    chmod(program.c_str(), 0755);
    const fs::path deb = root_ / (spec.name + "_" + spec.version + "_all.deb");
    EXPECT_EQ(test::run({"/usr/bin/dpkg-deb", "--root-owner-group", "-Zgzip", "--build",
                         tree.string(), deb.string()}),
              0);
    return test::read_file(deb);
  }

  // The repository that the scratch system's apt reads, made as a simple flat archive.
  void make_repository(const std::vector<DebSpec>& packages) {
    repository_ = root_ / "repository";
    fs::create_directories(repository_);
    for (const auto& spec : packages) {
      test::write_file(repository_ / (spec.name + "_" + spec.version + "_all.deb"), make_deb(spec));
    }
    ASSERT_EQ(test::run({"/bin/sh", "-c",
                         "cd '" + repository_.string() +
                             "' && dpkg-scanpackages . /dev/null > Packages 2>/dev/null"}),
              0);
  }

  // A fresh system with ruvo 2.0.2 and another package installed, whose apt knows the
  // repository but has not read its lists yet, and reads no configuration of the machine's.
  void make_system() {
    system_ = root_ / "system";
    fs::remove_all(system_);
    for (const char* folder :
         {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/apt/lists/partial",
          "var/cache/apt/archives/partial", "var/log/apt", "etc/apt/apt.conf.d",
          "etc/apt/preferences.d", "etc/apt/sources.list.d", "etc/apt/trusted.gpg.d"}) {
      fs::create_directories(system_ / folder);
    }
    test::write_file(system_ / "var/lib/dpkg/status", "");
    test::write_file(system_ / "var/lib/dpkg/available", "");
    test::write_file(system_ / "etc/apt/sources.list",
                     "deb [trusted=yes] file:" + repository_.string() + " ./\n");
    // Read before the machine's configuration, it puts every folder of apt's in the system.
    test::write_file(system_ / "etc/apt/apt.conf",
                     "Dir \"" + system_.string() + "/\";\nDir::State::status \"" +
                         system_.string() + "/var/lib/dpkg/status\";\n");
    setenv("APT_CONFIG", (system_ / "etc/apt/apt.conf").c_str(), 1);
    test::write_file(root_ / "ruvo-2.0.2.deb", make_deb({"ruvo", "2.0.2"}));
    ASSERT_EQ(test::run({"/usr/bin/dpkg", "--root=" + system_.string(), "--install",
                         (repository_ / "letterhead_1.0_all.deb").string(),
                         (root_ / "ruvo-2.0.2.deb").string()}),
              0);
    ASSERT_EQ(installed("ruvo"), "ii 2.0.2");
    bundle_ = system_ / "usr/lib/ruvo";
    options_.deb_system.root = system_;
  }

  // The package's state letters and version, as dpkg-query shows them.
  std::string installed(const std::string& name) const {
    return test::output_of("dpkg-query --root='" + system_.string() +
                           "' -W -f '${db:Status-Abbrev}${Version}' " + name + " 2>/dev/null");
  }

  std::set<std::string> packages() const {
    const std::string listing = test::output_of(
        "dpkg-query --root='" + system_.string() + "' -W -f '${db:Status-Abbrev}${Package}\\n'");
    std::set<std::string> present;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > 3 && line[1] != 'n') present.insert(line.substr(3));
    }
    return present;
  }

  std::string unfinished() const {
    return test::output_of("dpkg --root='" + system_.string() + "' --audit");
  }

  std::string program_version() const {
    return test::output_of("'" + (bundle_ / "ruvo_app").string() + "'");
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
  fs::path root_, system_, repository_, temporary_, log_, bundle_;
  std::string new_deb_;
  InstallerOptions options_;
};

TEST_F(DebInstall, root_has_apt_install_the_release_with_the_dependency_it_adds) {
  auto installed_now = install(new_deb_);
  ASSERT_TRUE(installed_now) << installed_now.error();
  EXPECT_EQ(installed("ruvo"), "ii 2.1.0");
  EXPECT_EQ(installed("ruvo-helper"), "ii 1.0");
  EXPECT_EQ(program_version(), "2.1.0");
  EXPECT_EQ(unfinished(), "");
  EXPECT_TRUE(temporary_is_empty());
  EXPECT_EQ(test::read_file(log_), "");  // no dialog
}

// Whatever goes wrong, the installed version runs and apt can go on working: nothing changes
// when apt cannot resolve the release, and what dpkg began is undone when it fails.
TEST_F(DebInstall, a_failed_release_leaves_the_installed_version_and_nothing_unfinished) {
  const std::string unresolvable = "apt cannot install the update";
  const std::string put_back =
      "apt could not install the update (exit status 100); version 2.0.2 was put back";
  const struct {
    std::string name;
    DebSpec release;
    std::string error;
  } cases[] = {
      {"a dependency that no repository offers", {"ruvo", "2.1.0", "ruvo-missing"}, unresolvable},
      {"a release that would remove another package",
       {"ruvo", "2.1.0", "ruvo-helper", "letterhead"},
       unresolvable},
      {"a dependency whose set-up fails", {"ruvo", "2.1.0", "ruvo-broken-helper"}, put_back},
      {"the release's own set-up fails", {"ruvo", "2.1.0", "ruvo-helper", "", 1}, put_back},
  };
  for (const auto& [name, release, error] : cases) {
    make_system();
    auto installed_now = install(make_deb(release));
    ASSERT_FALSE(installed_now) << name;
    EXPECT_TRUE(installed_now.error().starts_with(error)) << name << ": " << installed_now.error();
    EXPECT_EQ(installed("ruvo"), "ii 2.0.2") << name;
    EXPECT_EQ(program_version(), "2.0.2") << name;
    EXPECT_EQ(unfinished(), "") << name;
    EXPECT_EQ(packages(), (std::set<std::string>{"letterhead", "ruvo"})) << name;
    EXPECT_TRUE(temporary_is_empty()) << name;
  }
}

// While another package manager works the update waits and says so, and installs once it is
// done; one that never finishes ends the update, with nothing changed.
TEST_F(DebInstall, waits_for_another_package_manager) {
  options_.deb_system.lock_timeout = std::chrono::seconds(600);
  {
    LockHolder apt(system_ / "var/lib/dpkg/lock-frontend");
    const std::string waiting = "[updater] waiting for another package manager (process " +
                                std::to_string(apt.pid()) + ") to finish\n";
    // The other package manager finishes as soon as the update says it waits.
    StderrWatch watch([&](const std::string& text) {
      if (text.find(waiting) != std::string::npos) apt.let_go();
    });
    auto installed_now = install(new_deb_);
    const std::string said = watch.finish();
    ASSERT_TRUE(installed_now) << installed_now.error() << "\n" << said;
    EXPECT_NE(said.find(waiting), std::string::npos) << said;
    EXPECT_EQ(installed("ruvo"), "ii 2.1.0");
  }

  make_system();
  options_.deb_system.lock_timeout = std::chrono::seconds(1);
  LockHolder apt(system_ / "var/cache/apt/archives/lock");
  auto installed_now = install(new_deb_);
  ASSERT_FALSE(installed_now);
  EXPECT_EQ(installed_now.error(), "another package manager (process " + std::to_string(apt.pid()) +
                                       ") kept the package database busy for more than 1 s");
  EXPECT_EQ(installed("ruvo"), "ii 2.0.2");
  EXPECT_EQ(unfinished(), "");
  EXPECT_TRUE(temporary_is_empty());
}

// A user: the password dialog, then root's own check of the package and apt.
TEST_F(DebInstall, a_user_updates_through_the_administrator_step) {
  setenv("RUVO_TEST_DPKG_ROOT", system_.c_str(), 1);
  const std::string signature = signature_of(new_deb_);
  const struct {
    std::string standin;
    std::string error;  // empty: installed
    std::string version;
  } cases[] = {
      {"cancelled", std::string(admin_move_failed_text), "ii 2.0.2"},
      {"succeeds", "", "ii 2.1.0"},
  };
  for (const auto& [standin, error, version] : cases) {
    test::write_file(log_, "");
    options_.pkexec = test::pkexec_standin(standin);
    const std::string report = test::run_in_unprivileged_child([&] {
      auto installed_now = install(new_deb_, signature);
      return installed_now ? std::string() : installed_now.error();
    });
    EXPECT_EQ(report, error) << standin;
    EXPECT_EQ(test::read_file(log_), standin + "\n");
    EXPECT_EQ(installed("ruvo"), version) << standin;
    EXPECT_EQ(unfinished(), "") << standin;
    EXPECT_TRUE(temporary_is_empty()) << standin;
  }
  EXPECT_EQ(installed("ruvo-helper"), "ii 1.0");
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
       "the package cannot be read"},
      {"a .deb whose files are cut short", "deb", bundle_, new_deb_.substr(0, new_deb_.size() - 64),
       "apt cannot install the update"},
      {"an rpm installation", "rpm", bundle_, new_deb_,
       "this installation (rpm) is updated by its package manager"},
  };
  for (const auto& [name, kind, bundle, package, error] : cases) {
    options_.kind = kind;
    bundle_ = bundle;
    auto installed_now = install(package);
    ASSERT_FALSE(installed_now) << name;
    EXPECT_TRUE(installed_now.error().starts_with(error)) << name << ": " << installed_now.error();
    EXPECT_EQ(installed("ruvo"), "ii 2.0.2") << name;
    EXPECT_EQ(test::list_tree(folder), test::app_bundle_tree("2.0.2")) << name;
    EXPECT_TRUE(temporary_is_empty()) << name;
    bundle_ = system_ / "usr/lib/ruvo";
  }
}

}  // namespace
}  // namespace ruvo::updates
