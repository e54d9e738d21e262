// One update installation as the program makes it, without the window:
//   install_package <manifest URL> <CA certificate> <bundle folder>
// checks the manifest, downloads the package into memory, verifies its signature against the
// build's UPDATE_PUBLIC_KEY and installs it over the bundle folder. Prints the milliseconds of
// the check with the download, of the verification and of the installation, and the peak
// resident memory in KiB.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/compiled_config.h"
#include "updates/bundle_install.h"
#include "updates/updater.h"

namespace {

using Clock = std::chrono::steady_clock;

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

  const auto start = Clock::now();
  auto service = ruvo::updates::UpdateService::create(
      config.value(), {ruvo::updates::host_identity(), bundle / "ruvo_app", ca.str()});
  if (!service) return fail(service.error());
  auto offered = service->check();
  if (!offered) return fail(offered.error());
  if (!offered->has_value()) return fail("nothing offered");
  Clock::time_point downloaded;
  auto package = service->download(
      offered->value(), [](std::size_t, std::optional<std::uint64_t>) {},
      [&downloaded] { downloaded = Clock::now(); });
  if (!package) return fail(package.error());
  const double download_ms =
      std::chrono::duration<double, std::milli>(downloaded - start).count();
  const double verification_ms = milliseconds_since(downloaded);

  const auto install_start = Clock::now();
  auto installed = ruvo::updates::install_bundle(package.value(), service->bundle_path());
  if (!installed) return fail(installed.error());
  const double install_ms = milliseconds_since(install_start);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %.1f %.1f %ld\n", download_ms, verification_ms, install_ms, usage.ru_maxrss);
  return 0;
}
