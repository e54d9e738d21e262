// The shell's engine settings for the bare program's --shell-settings: the shell's own routine,
// drawing decision included, so that the bare program can never drift from what the shell sets.
#include "platform/gtk/engine_settings.h"

extern "C" void apply_shell_engine_settings(WebKitWebView* view) {
  ruvo::gtk::apply_engine_settings(view);
}
