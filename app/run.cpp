#include "app/run.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "app/lifecycle.h"
#include "app/page_commands.h"
#include "app/setup_app.h"
#include "base/current_executable.h"
#include "base/startup_trace.h"
#include "base/translation.h"
#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "updates/admin_install.h"

namespace ruvo {
namespace {

constexpr std::size_t config_stack_size = 8 * 1024 * 1024;

[[noreturn]] void fail_startup(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(startup_failure_status);
}

struct ConfigJob {
  std::optional<AppConfig> config;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    auto config = config::compiled_config();
    if (config) job->config = std::move(config).value();
    else std::cerr << "building the configuration failed: " << config.error() << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "building the configuration failed: " << error.what() << std::endl;
  }
  return nullptr;
}

// The generated configuration is large and its construction nests deeply, so it is built on a
// thread of a known stack size (8 MiB), independent of the main thread's limit; this thread waits.
AppConfig build_config_on_large_stack() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, config_stack_size);
  ConfigJob job;
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_config_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    fail_startup(std::string(config_thread_failure_text) + ": " + std::strerror(created));
  }
  pthread_join(thread, nullptr);
  if (!job.config) fail_startup(std::string(config_panic_text));
  return std::move(*job.config);
}

// Everything after the program's name.
std::vector<std::string> arguments_after_name(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

}  // namespace

void run(int argc, char** argv) {
  // The shell's own texts come in the person's language, from the catalogues beside it.
  if (auto executable = current_executable()) use_translations(executable->parent_path() / "locale");
  // pkexec runs the installed program as root for an update's administrator step, and for
  // nothing else: no window, no bus, no configuration beyond what the build compiled in.
  const std::vector<std::string> arguments = arguments_after_name(argc, argv);
  if (!arguments.empty() && arguments.front() == updates::install_as_root_flag) {
    std::exit(updates::install_as_root_main(arguments));
  }
  run_with_page_commands(argc, argv, handle_page_command);
}

void run_with_page_commands(int argc, char** argv, PageCommandTable page_commands) {
  std::unique_ptr<AppBuilder> builder = default_app_builder();
  for (ServiceRegistration& service : shell_services()) builder->service(std::move(service));
  builder->setup(setup_app)
      .on_window_event(handle_window_event)
      .page_commands(std::move(page_commands))
      .restart_arguments(arguments_after_name(argc, argv));
  if (!build::DEV_CA_PEM.empty()) builder->extra_trusted_ca(std::string(build::DEV_CA_PEM));

  AppConfig config = [] {
    StartupStep step("configuration");
    return build_config_on_large_stack();
  }();
  auto built = builder->build(std::move(config));
  if (!built) fail_startup(std::string(build_failure_text) + ": " + built.error());
  // The running instance has been asked to bring its window forward; nothing is left to do.
  if (built->handed_over()) std::exit(0);
  built->application->run(handle_run_event);
  std::abort();  // the event loop ends the process itself
}

}  // namespace ruvo
