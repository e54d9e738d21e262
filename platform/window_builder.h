// Settings of a new window with a webview, applied when the window is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "platform/window.h"

namespace ruvo {

// Consulted on the main thread before every navigation of the webview, frames included.
using NavigationHandler = std::function<bool(std::string_view url)>;
// Receives the URL of a page's request for a new window; no second window is ever created.
using NewWindowHandler = std::function<void(const std::string& url)>;

// Everything a window is built with.
struct WindowSettings {
  std::string label;
  ParsedUrl url;
  std::string title;
  double width = 800;  // logical units
  double height = 600;
  bool visible = true;
  bool decorations = true;
  bool center = false;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  struct Script {
    std::string source;
    bool main_frame_only = true;
    bool operator==(const Script&) const = default;
  };
  std::vector<Script> scripts;
};

// Collects the settings; each platform supplies only the build.
class WindowBuilder {
 public:
  WindowBuilder(std::string label, ParsedUrl url) {
    settings_.label = std::move(label);
    settings_.url = std::move(url);
  }
  virtual ~WindowBuilder() = default;

  WindowBuilder& title(std::string title) {
    settings_.title = std::move(title);
    return *this;
  }
  // Logical units, width first.
  WindowBuilder& inner_size(double width, double height) {
    settings_.width = width;
    settings_.height = height;
    return *this;
  }
  WindowBuilder& visible(bool visible) {
    settings_.visible = visible;
    return *this;
  }
  WindowBuilder& decorations(bool decorations) {
    settings_.decorations = decorations;
    return *this;
  }
  // Centres the inner area on the primary monitor's work area.
  WindowBuilder& center() {
    settings_.center = true;
    return *this;
  }
  WindowBuilder& on_navigation(NavigationHandler handler) {
    settings_.on_navigation = std::move(handler);
    return *this;
  }
  WindowBuilder& on_new_window(NewWindowHandler handler) {
    settings_.on_new_window = std::move(handler);
    return *this;
  }
  // Runs at the start of every document, in the order added, before the page's own scripts.
  WindowBuilder& initialization_script(std::string source, bool main_frame_only) {
    settings_.scripts.push_back({std::move(source), main_frame_only});
    return *this;
  }

  // Main thread. Creates the window and its webview and starts loading the content URL; the
  // platform owns the window, which stays valid for the life of the application.
  virtual Result<Window*> build() = 0;

 protected:
  WindowSettings settings_;
};

}  // namespace ruvo
