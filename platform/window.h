// A native window with a webview, as the shell sees it.
#pragma once

#include <string>

#include "base/result.h"

namespace ruvo {

class App;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // The application the window belongs to.
  virtual App& app() = 0;
  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  virtual Result<> minimize() = 0;
  virtual Result<> unminimize() = 0;
  virtual Result<> set_focus() = 0;

  // Title-bar overlay service: the page fills the window and the window's buttons sit over it.
  virtual Result<> set_title_bar_overlay(bool on) = 0;
  // Title-bar overlay service: places the buttons at x, x + 20, x + 40 in a strip of
  // button height + y, their top edges y / 2 + 4 below the window's top edge.
  virtual Result<> set_traffic_light_inset(double x, double y) = 0;
};

}  // namespace ruvo
