// What the URL opener hands to the system's handlers: the link schemes of link_schemes.h.
// Everything that opens URLs takes them from there, so the opener's page-permission scope,
// its click script and the shell's own opening of outside links cannot drift apart.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/acl.h"
#include "bridge/dispatch.h"
#include "services/opener/link_schemes.h"

namespace ruvo {

// The page script that opens links of `schemes` on click, for every page of a window.
std::string open_links_on_click_script(const LinkSchemes& schemes = {});

// The opener's service, as the backend gives it: both start the system's own handler, detached,
// with the URL or folder as one argument of its own, never through a shell.
struct OpenerBackend {
  // Fails, without starting anything, when no program is registered for the URL's scheme.
  std::function<Result<>(const std::string& url)> open_url;
  // Shows `paths` (absolute, existing) in the file manager; answers through `done`.
  std::function<void(std::vector<std::filesystem::path> paths,
                     std::function<void(Result<>)> done)>
      reveal;
};

// Registers "plugin:opener|" open_url ({url, with?} -> null, within the opener's scope and
// `schemes`), reveal_item_in_dir ({paths} or {path} -> null) and open_path, which is always
// refused.
void add_opener_commands(CommandDispatch& dispatch, const PermissionData& permissions,
                         OpenerBackend backend, LinkSchemes schemes = {});

std::string open_path_refusal_text(std::string_view path);
// Why `url`, of a scheme the build opens, was not opened: no program takes its scheme.
std::string no_link_handler_text(std::string_view url);

}  // namespace ruvo
