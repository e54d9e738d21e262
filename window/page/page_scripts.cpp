/*
 * Returns each script as a view, so a caller that needs ownership copies it.
 */
#include "window/page/page_scripts.h"

#include "window/page/page_scripts_text.h"

namespace ruvo::page_scripts {

std::string_view outside_link() { return text::outside_link; }
std::string_view offline_screen() { return text::offline_screen; }
std::string_view title_strip() { return text::title_strip; }

}  // namespace ruvo::page_scripts
