// Spell checking in the page's text fields, for the languages whose dictionaries are installed.
#pragma once

#include <webkit2/webkit2.h>

namespace ruvo::gtk {

void enable_spell_checking(WebKitWebContext* context);

}  // namespace ruvo::gtk
