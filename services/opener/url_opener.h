// What the URL opener hands to the system's default handler: web, mail and phone addresses.
// Everything that opens URLs takes the list from here, so the opener's page-permission scope,
// its click script and the shell's own opening of outside links cannot drift apart.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/acl.h"
#include "bridge/dispatch.h"

namespace ruvo {

// Glob patterns ("*" stands for any run of characters), in the order the opener's scope lists
// them.
inline constexpr std::array<std::string_view, 4> openable_url_patterns = {
    "mailto:*", "tel:*", "http://*", "https://*"};

// True when `url` matches one of `openable_url_patterns`.
bool is_openable_url(std::string_view url);

// The schemes of `openable_url_patterns`, as a URL's protocol spells them ("mailto:", ...).
std::vector<std::string> openable_url_schemes();

// The page script that opens links on click, for every page of a window.
std::string open_links_on_click_script();

// The opener's service, as the backend gives it: both start the system's own handler, detached,
// with the URL or folder as one argument of its own, never through a shell.
struct OpenerBackend {
  std::function<void(const std::string& url)> open_url;
  // Shows `paths` (absolute, existing) in the file manager; answers through `done`.
  std::function<void(std::vector<std::filesystem::path> paths,
                     std::function<void(Result<>)> done)>
      reveal;
};

// Registers "plugin:opener|" open_url ({url, with?} -> null, within the opener's scope),
// reveal_item_in_dir ({paths} or {path} -> null) and open_path, which is always refused.
void add_opener_commands(CommandDispatch& dispatch, const PermissionData& permissions,
                         OpenerBackend backend);

std::string open_path_refusal_text(std::string_view path);

}  // namespace ruvo
