// Settings of a new window with a webview, applied when the window is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/window.h"

namespace ruvo {

// Consulted on the main thread before every navigation of the webview, frames included.
using NavigationHandler = std::function<bool(std::string_view url)>;
// Receives the URL of a page's request for a new window; no second window is ever created.
using NewWindowHandler = std::function<void(const std::string& url)>;

class WindowBuilder {
 public:
  virtual ~WindowBuilder() = default;

  virtual WindowBuilder& title(std::string title) = 0;
  // Logical units, width first.
  virtual WindowBuilder& inner_size(double width, double height) = 0;
  virtual WindowBuilder& visible(bool visible) = 0;
  virtual WindowBuilder& decorations(bool decorations) = 0;
  // Centres the inner area on the primary monitor's work area.
  virtual WindowBuilder& center() = 0;
  virtual WindowBuilder& on_navigation(NavigationHandler handler) = 0;
  virtual WindowBuilder& on_new_window(NewWindowHandler handler) = 0;
  // Runs at the start of every document, in the order added, before the page's own scripts.
  virtual WindowBuilder& initialization_script(std::string source, bool main_frame_only) = 0;

  // Main thread. Creates the window and its webview and starts loading the content URL; the
  // platform owns the window, which stays valid for the life of the application.
  virtual Result<Window*> build() = 0;
};

}  // namespace ruvo
