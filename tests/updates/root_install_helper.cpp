// Stands in for the installed program that pkexec runs as root: the same administrator step,
// with the bundle it is given taken as its own (this program lives in the build folder, not in
// a bundle), killed right after a step when RUVO_TEST_KILL_AT names it by its number, and, for a
// Debian package installation (RUVO_TEST_DPKG_ROOT set), with apt and dpkg working on that scratch root.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "updates/admin_install.h"

int main(int argc, char** argv) {
  using namespace ruvo::updates;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto request = read_root_install_arguments(arguments);
  if (!request) return 2;
  RootInstallOptions options;
  options.own_bundle = request->bundle;
  options.public_key = std::string(ruvo::build::UPDATE_PUBLIC_KEY);
  if (const char* kill_at = std::getenv("RUVO_TEST_KILL_AT")) {
    options.installer.on_step = [steps = 0, kill = std::atoi(kill_at)](std::string_view) mutable {
      if (steps++ == kill) raise(SIGKILL);
    };
  }
  if (const char* dpkg_root = std::getenv("RUVO_TEST_DPKG_ROOT")) {
    options.installer.kind = "deb";
    options.installer.deb_system.root = dpkg_root;
  }
  const auto installed = install_as_root(*request, options);
  if (!installed) std::cerr << installed.error() << '\n';
  return installed ? 0 : 1;
}
