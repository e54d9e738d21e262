// The three page scripts injected into every document of the main window's main frame, with
// the service's origin and host written in when the program was built.
#pragma once

#include <string_view>

namespace ruvo::page_scripts {

std::string_view outside_link();
std::string_view offline_screen();
std::string_view title_strip();

}  // namespace ruvo::page_scripts
