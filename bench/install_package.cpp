// One update installation as the program makes it, without the window:
//   install_package <manifest URL> <CA certificate> <bundle folder>
// checks the manifest, streams the package into the working folder beside the bundle, verifies
// its signature against the build's UPDATE_PUBLIC_KEY and installs it over the bundle folder.
// Prints the milliseconds of the check with the download, of the verification and of the
// installation, the resident memory of the idle program (before the check) and the peak
// resident memory, both in KiB.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "config/compiled_config.h"
#include "updates/bundle_install.h"
#include "updates/updater.h"

namespace {

using Clock = std::chrono::steady_clock;

// A "VmRSS" or "VmHWM" line of /proc/self/status, in KiB.
long status_kib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: install_package <manifest URL> <CA certificate> <bundle>");
  auto config = ruvo::config::compiled_config();
  if (!config) return fail(config.error());
  config->service_settings[std::string(ruvo::service_names::updater)]["endpoints"] = {argv[1]};
  std::ifstream ca_file(argv[2]);
  std::stringstream ca;
  ca << ca_file.rdbuf();
  const std::filesystem::path bundle = argv[3];
  const long idle_kib = status_kib("VmRSS");

  const auto start = Clock::now();
  auto service = ruvo::updates::UpdateService::create(
      config.value(), {ruvo::updates::host_identity(), bundle / "ruvo_app", ca.str()});
  if (!service) return fail(service.error());
  auto offered = service->check();
  if (!offered) return fail(offered.error());
  if (!offered->has_value()) return fail("nothing offered");
  auto installation = ruvo::updates::Installation::begin(service->bundle_path());
  if (!installation) return fail(installation.error());
  Clock::time_point downloaded;
  auto package = service->download(
      offered->value(), installation->package_file(), [](std::size_t, std::optional<std::uint64_t>) {},
      [&downloaded] { downloaded = Clock::now(); });
  if (!package) return fail(package.error());
  const double download_ms =
      std::chrono::duration<double, std::milli>(downloaded - start).count();
  const double verification_ms = milliseconds_since(downloaded);

  const auto install_start = Clock::now();
  auto installed = installation->install(offered->value().signature);
  if (!installed) return fail(installed.error());
  const double install_ms = milliseconds_since(install_start);

  std::printf("%.1f %.1f %.1f %ld %ld\n", download_ms, verification_ms, install_ms, idle_kib,
              status_kib("VmHWM"));
  return 0;
}
