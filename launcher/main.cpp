// ruvo_app, the program that people and the desktop start. When the application already runs, it
// asks that instance to come forward and ends at once, without loading the toolkit or the web
// engine; otherwise it becomes the shell, the whole program, which lies beside it.
#include <iostream>

#include "app/startup_failure.h"
#include "config/build_settings.h"
#include "launcher/become_shell.h"
#include "launcher/hand_over.h"

int main(int, char** argv) {
  using namespace ruvo;
  // Any failure (no bus, no instance, one that is ending) leaves the decision to the shell's own
  // single-instance handling.
  if (launcher::activate_running_instance(build::APP_IDENTIFIER)) return 0;
  auto shell = launcher::shell_beside_this_program();
  if (shell) {
    auto became = launcher::become(shell.value(), argv);
    std::cerr << became.error() << std::endl;
  } else {
    std::cerr << shell.error() << std::endl;
  }
  return startup_failure_status;
}
