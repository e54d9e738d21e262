// Spell checking in the page's text fields, for the languages whose dictionaries are installed.
#pragma once

#include <webkit2/webkit2.h>

namespace ruvo::gtk {

void enable_spell_checking(WebKitWebContext* context);

// Loading the dictionaries holds the main thread for tens of milliseconds, which the first
// page needs none of: they are loaded once the view's first load has ended.
void enable_spell_checking_after_first_load(WebKitWebView* view);

}  // namespace ruvo::gtk
