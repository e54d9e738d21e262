// The shell's own page commands, dispatched before and without the permission check.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/page_call.h"
#include "platform/app.h"
#include "updates/install_update.h"

namespace ruvo {

inline constexpr std::string_view open_external_url_command = "open_external_url";
inline constexpr std::string_view install_update_command = "install_update";

// Takes the call and returns true for the shell's own names (exact, case-sensitive); leaves
// any other call untouched and returns false.
bool handle_page_command(const AppHandle& app, PageCall& call);

// The body of "install_update" as the command runs it: `pass` (install_update, or a test's) on a
// thread of its own, since it may wait without bound, and its outcome as the call's answer.
using InstallPass = std::function<Result<updates::InstallOutcome>(const AppHandle& app)>;
void start_install_update(const AppHandle& app, PageCall& call, InstallPass pass);

// Opens `url` with the system's default handler, detached, when it is a web, mail or phone
// address or of a further scheme the build lists; anything else is dropped silently, like a URL
// that no handler takes.
void open_external_url(App& app, const std::string& url);

}  // namespace ruvo
