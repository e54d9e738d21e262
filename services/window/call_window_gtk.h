// What the window, webview and window-geometry commands share on GTK: the window a call is
// about, and sizes and positions in the physical pixels that pages count in.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/page_call.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {

// The window a call is about: the one its `label` argument names, else the caller's own.
Result<WebWindow*> call_window(GtkApp& app, const PageCall& call, std::string_view command);

// Runs `act` on the call's window, answering the failure when there is none.
template <typename Act>
void with_window(GtkApp& app, PageCall& call, std::string_view command, Act act) {
  auto window = call_window(app, call, command);
  if (!window) return call.reply(Answer::failure(window.error()));
  act(*window.value(), window.value()->native_window());
}

int scale_of(GtkWindow* window);
nlohmann::json size_json(long width, long height);
nlohmann::json point_json(long x, long y);

}  // namespace ruvo::gtk
