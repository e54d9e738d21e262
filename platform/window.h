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
};

}  // namespace ruvo
