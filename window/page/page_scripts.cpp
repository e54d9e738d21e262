#include "window/page/page_scripts.h"

namespace ruvo::page_scripts {

std::string_view outside_link() { return ""; }
std::string_view offline_screen() { return ""; }
std::string_view title_bar() { return ""; }

}  // namespace ruvo::page_scripts
