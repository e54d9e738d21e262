// The shell's engine settings for the bare program's --shell-settings: the shell's own routine,
// drawing decision included, so that the bare program can never drift from what the shell sets;
// and spell checking as the shell turns it on, with the first key pressed in the view.
#include "platform/gtk/engine_settings.h"
#include "platform/gtk/spell_checking.h"

extern "C" void apply_shell_engine_settings(WebKitWebView* view) {
  ruvo::gtk::apply_engine_settings(view);
  ruvo::gtk::enable_spell_checking_on_first_key(view);
}
