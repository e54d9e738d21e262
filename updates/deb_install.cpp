#include "updates/deb_install.h"

#include "updates/run_program.h"

namespace ruvo::updates {

Result<> install_deb(const std::vector<std::string>& dpkg, const std::filesystem::path& package) {
  std::vector<std::string> command = dpkg;
  command.push_back("--install");
  command.push_back(package.string());
  const int status = run_program(command);
  if (status == 0) return success();
  // dpkg has said why on standard error.
  return failure("dpkg could not install the update (" +
                 (status < 0 ? std::string("it did not run") : "exit status " + std::to_string(status)) +
                 ")");
}

}  // namespace ruvo::updates
