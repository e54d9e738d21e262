#include "updates/deb_install.h"

#include <optional>
#include <set>

#include "updates/deb_lock.h"
#include "updates/deb_rollback.h"
#include "updates/run_program.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

// No question may wait for an answer that nobody can give.
const std::vector<std::string> unattended = {"DEBIAN_FRONTEND=noninteractive",
                                             "APT_LISTCHANGES_FRONTEND=none"};

std::vector<std::string> with(std::vector<std::string> command,
                              std::initializer_list<std::string> words) {
  command.insert(command.end(), words);
  return command;
}

std::string exit_text(int status) {
  return status < 0 ? "it did not run to its end" : "exit status " + std::to_string(status);
}

Result<std::string> package_name(const fs::path& package) {
  auto field = program_output({"/usr/bin/dpkg-deb", "--field", package.string(), "Package"});
  if (!field) return failure("the package cannot be read: " + field.error());
  std::string name = std::move(field).value();
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return failure("the package " + package.string() + " names no package");
  return name;
}

// Whether apt can install the package with what the repositories offer, without removing any
// package; the lists are read again once when it cannot, as they may predate the dependencies.
Result<> resolve(const DebSystem& system, const fs::path& package) {
  const auto apt = apt_get_command(system);
  const auto simulate = with(apt, {"install", "--simulate", "--no-remove", package.string()});
  // Lists that predate the release make the first try fail, which is worth no line.
  if (run_program(simulate, OutputTo::silenced, unattended) == 0) return success();
  RUVO_TRY(wait_for_package_manager(system));
  // Repositories out of reach leave the others' lists read again: the second try says.
  (void)run_program(with(apt, {"update"}), OutputTo::nowhere, unattended);
  if (run_program(simulate, OutputTo::nowhere, unattended) == 0) return success();
  return failure("apt cannot install the update: the package cannot be read or its dependencies "
                 "cannot be met from the configured repositories without removing a package; "
                 "nothing was changed");
}

// Whether the system is as it was: apt stopped before dpkg changed anything.
bool unchanged(const DebSystem& system, const std::string& name,
               const std::optional<std::string>& version, const std::set<std::string>& before) {
  const auto present = present_packages(system);
  const auto installed = installed_version(system, name);
  const auto unfinished = audit(system);
  return present && present.value() == before && installed && installed.value() == version &&
         unfinished && unfinished->empty();
}

}  // namespace

std::vector<std::string> apt_get_command(const DebSystem& system) {
  std::vector<std::string> command{"/usr/bin/apt-get"};
  if (system.root != "/") {
    const std::string root = system.root.string();
    const std::string status = (system.root / "var/lib/dpkg/status").string();
    command = with(command, {"-o", "Dir=" + root, "-o", "Dir::State::status=" + status, "-o",
                             "DPkg::Options::=--root=" + root});
  }
  // The locks are waited for before, but another package manager may take them in between.
  return with(command, {"-o", "DPkg::Lock::Timeout=" + std::to_string(system.lock_timeout.count()),
                        // A configuration file the administrator changed is kept, unasked.
                        "-o", "DPkg::Options::=--force-confdef", "-o",
                        "DPkg::Options::=--force-confold", "-o", "DPkg::Use-Pty=0"});
}

std::vector<std::string> dpkg_command(const DebSystem& system) {
  std::vector<std::string> command{"/usr/bin/dpkg"};
  if (system.root != "/") command.push_back("--root=" + system.root.string());
  return with(command, {"--force-confdef", "--force-confold"});
}

Result<> install_deb(const DebSystem& system, const fs::path& package) {
  RUVO_TRY_VALUE(name, package_name(package));
  RUVO_TRY(resolve(system, package));

  // What to go back to, taken before anything changes.
  RUVO_TRY_VALUE(before, present_packages(system));
  RUVO_TRY_VALUE(version, installed_version(system, name));
  std::optional<fs::path> saved;
  if (version) {
    saved = package.parent_path() / "installed.deb";
    RUVO_TRY(save_installed(system, name, package.parent_path() / "installed", *saved));
  }

  RUVO_TRY(wait_for_package_manager(system));
  const int status = run_program(
      with(apt_get_command(system), {"install", "--yes", "--no-remove", package.string()}),
      OutputTo::ours, unattended);
  if (status == 0) return success();

  // apt has said why on standard error.
  const std::string failed = "apt could not install the update (" + exit_text(status) + ")";
  if (unchanged(system, name, version, before)) return failure(failed + "; nothing was changed");
  if (auto waited = wait_for_package_manager(system); !waited) {
    return failure(failed + "; " + waited.error());
  }
  if (auto back = put_back(system, saved, before); !back) {
    return failure(failed + "; " + back.error());
  }
  return failure(failed + (version ? "; version " + *version + " was put back"
                                   : "; the packages it brought were removed"));
}

}  // namespace ruvo::updates
