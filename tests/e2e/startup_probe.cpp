// A small program over the real platform, for the start-up paths that ruvo_app cannot be made
// to take:
//   startup_probe setup-fails TEXT       its set-up hook fails with TEXT;
//   startup_probe restart RECORD ARG...  each start appends a JSON line to RECORD with its
//                                        process id, the program it runs and its arguments;
//                                        the first start restarts, the next one quits.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/compiled_config.h"
#include "platform/app_builder.h"

namespace {

// Appends this start to the record; true when it is the first one there.
bool record_start(const std::filesystem::path& record, const std::vector<std::string>& arguments) {
  std::error_code error;
  const bool first = std::filesystem::file_size(record, error) == 0 || error;
  const nlohmann::json start = {{"pid", getpid()},
                                {"program", std::filesystem::read_symlink("/proc/self/exe")},
                                {"arguments", arguments}};
  std::ofstream(record, std::ios::app) << start.dump() << std::endl;
  return first;
}

ruvo::SetupHook hook_for(const std::vector<std::string>& arguments) {
  if (arguments[0] == "setup-fails") {
    return [text = arguments[1]](ruvo::App&) -> ruvo::Result<> { return ruvo::failure(text); };
  }
  const bool first = record_start(arguments[1], arguments);
  return [first](ruvo::App& app) -> ruvo::Result<> {
    if (first) app.restart({});
    else app.exit(0);
    return ruvo::success();
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() < 2 || (arguments[0] != "setup-fails" && arguments[0] != "restart")) {
    std::cerr << "usage: startup_probe setup-fails TEXT | restart RECORD [ARG...]" << std::endl;
    return 2;
  }
  auto builder = ruvo::default_app_builder();
  builder->setup(hook_for(arguments)).restart_arguments(arguments);
  auto config = ruvo::config::compiled_config();
  if (!config) {
    std::cerr << "configuration: " << config.error() << std::endl;
    return 2;
  }
  auto built = builder->build(std::move(config).value());
  if (!built) {
    std::cerr << "build: " << built.error() << std::endl;
    return 2;
  }
  if (built->handed_over()) {
    std::cerr << "handed over to a running instance" << std::endl;
    return 3;
  }
  built->application->run({});
}
