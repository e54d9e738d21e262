// ruvo_app, the program that people and the desktop start. When the application already runs, it
// asks that instance to come forward and ends at once, without loading the toolkit or the web
// engine; otherwise it becomes the shell, the whole program, which lies beside it.
//
// Every start pays for this program before the shell's own, so it is linked against the C
// library alone, and loads GIO only when an instance may be running.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/startup_failure.h"
#include "base/instance_lock.h"
#include "config/build_settings.h"
#include "launcher/become_shell.h"
#include "launcher/hand_over.h"

int main(int, char** argv) {
  using namespace ruvo;
  // A literal: the view's characters end with a NUL.
  const char* identifier = build::APP_IDENTIFIER.data();
  // Any failure (no bus, no instance, one that is ending) leaves the decision to the shell's own
  // single-instance handling.
  if (instance_may_run(identifier) && launcher::activate_running_instance(identifier)) {
    return 0;
  }
  char shell[PATH_MAX];
  if (const char* reason = launcher::shell_beside_this_program(shell)) {
    std::fprintf(stderr, "%s\n", reason);
  } else {
    launcher::become(shell, argv);
    std::fprintf(stderr, "cannot start %s: %s\n", shell, std::strerror(errno));
  }
  return startup_failure_status;
}
