// The running application as the shell's code reaches it. A handle is cheap to clone and may
// travel to worker tasks; members marked "main thread" must only be called there.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/runtime.h"
#include "base/url.h"
#include "platform/app_config.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "platform/window_builder.h"

namespace ruvo {

class App : public std::enable_shared_from_this<App> {
 public:
  virtual ~App() = default;

  virtual const AppConfig& config() const = 0;
  virtual Runtime& runtime() = 0;

  // Any thread: delivers the event to every listener of every page of the application.
  virtual Result<> emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Any thread: runs `work` on the main thread, later.
  virtual void run_on_main_thread(std::function<void()> work) = 0;

  // Main thread: the window with this label, or null.
  virtual Window* get_window(std::string_view label) = 0;
  // Main thread: a builder for a window with this label whose webview loads `url`.
  virtual std::unique_ptr<WindowBuilder> window_builder(std::string label, ParsedUrl url) = 0;
  // Main thread: starts the system's default handler for `url`, detached; failures dropped.
  virtual void open_with_default_handler(const std::string& url) = 0;
  // Any thread: ends the event loop and the process with `code`.
  virtual void exit(int code) = 0;
  // Any thread: runs the exit clean-up, starts `executable` (the running one when empty) with
  // this process's arguments, detached, and ends this process with status 0.
  virtual void restart(std::filesystem::path executable) = 0;

  // Resources, images, menus and the status area; a backend without them refuses.
  // Main thread: the folder of the application's own resource files.
  virtual Result<std::filesystem::path> resource_dir() { return failure(unsupported_text); }
  // Any thread: decodes an image file.
  virtual Result<Image> load_image(const std::filesystem::path&) { return failure(unsupported_text); }
  // Main thread: installs `menu` as the application-wide menu bar, replacing the one before.
  virtual Result<> set_menu(MenuBar) { return failure(unsupported_text); }
  // Main thread: puts an icon into the status area; the application keeps it while it runs.
  virtual Result<TrayIcon*> add_tray_icon(TrayIconSettings) { return failure(unsupported_text); }
  // Main thread: whether the system shows status-area icons now. Some desktops have no status
  // area at all, or one that comes and goes with its panel.
  virtual bool status_area_shown() const { return true; }
  // Main thread: the menu of the windows' own title area, which a control beside the window's
  // buttons opens while the desktop shows no status area, and a right click on the title strip
  // always; its own items reach the status-area icon's menu-event handler.
  virtual Result<> set_title_area_menu(std::vector<MenuItem>) { return failure(unsupported_text); }
  // Main thread: a desktop notification from the application itself, replacing the one shown
  // under the same id; a desktop without a notification service shows nothing.
  virtual void notify(const std::string& /*id*/, const std::string& /*title*/,
                      const std::string& /*body*/) {}

  // Main thread: a service's own object, kept for the life of the application, one of each
  // type; `state` finds it, or answers null when the service is not registered.
  template <typename T>
  void manage(std::shared_ptr<T> state) {
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  template <typename T>
  T* state() const {
    const auto found = states_.find(std::type_index(typeid(T)));
    return found == states_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  static constexpr const char* unsupported_text = "not supported on this platform";
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace ruvo
