// What the URL opener hands to the system's default handler: web, mail and phone addresses.
// Everything that opens URLs takes the list from here, so the opener's page-permission scope
// and the shell's own opening of outside links cannot drift apart.
#pragma once

#include <array>
#include <string_view>

namespace ruvo {

// Glob patterns ("*" stands for any run of characters), in the order the opener's scope lists
// them.
inline constexpr std::array<std::string_view, 4> openable_url_patterns = {
    "mailto:*", "tel:*", "http://*", "https://*"};

// True when `url` matches one of `openable_url_patterns`.
bool is_openable_url(std::string_view url);

}  // namespace ruvo
