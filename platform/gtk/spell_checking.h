// Spell checking in the page's text fields, for the languages whose dictionaries are installed.
#pragma once

#include <webkit2/webkit2.h>

namespace ruvo::gtk {

void enable_spell_checking(WebKitWebContext* context);

// The dictionaries take about 9 MiB and tens of milliseconds of the main thread to load, and
// only typing needs them: they are loaded when the view gets its first key press, before the
// page sees that key.
void enable_spell_checking_on_first_key(WebKitWebView* view);

}  // namespace ruvo::gtk
