/*
 * Returns views of the two script texts, so callers receive no copies.
 */
#include "bridge/bridge_scripts.h"

#include "bridge/bridge_scripts_text.h"

namespace ruvo::bridge_scripts {

std::string_view isolated() { return text::bridge_isolated; }
std::string_view page() { return text::bridge_page; }

}  // namespace ruvo::bridge_scripts
