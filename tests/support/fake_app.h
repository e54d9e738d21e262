// A small stand-in for the running application, for the unit tests and the updater's: records
// what the shell asks of it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/page_call.h"
#include "config/compiled_config.h"
#include "platform/app.h"
#include "services/title_bar_overlay/title_bar_overlay.h"

namespace ruvo::testing {

class FakeWindow final : public Window {
 public:
  FakeWindow(App& app, std::string label, std::vector<std::string>& log)
      : app_(app), label_(std::move(label)), log_(log) {}

  const std::string& label() const override { return label_; }
  App& app() override { return app_; }
  Result<> show() override { return record("show"); }
  Result<> hide() override { return record("hide"); }
  Result<> minimize() override { return record("minimize"); }
  Result<> unminimize() override { return record("unminimize"); }
  Result<> set_focus() override { return record("set_focus"); }

  // Steps named here fail with the given text.
  std::map<std::string, std::string> failures;

  Result<> record(const std::string& step) {
    log_.push_back(step);
    if (const auto failing = failures.find(step); failing != failures.end()) {
      return failure(failing->second);
    }
    return success();
  }

 private:
  App& app_;
  std::string label_;
  std::vector<std::string>& log_;
};

// Notes "task" in the app's log for every task it is asked to start, then starts it. The
// tests start tasks from their own thread only, so the log needs no lock.
class RecordingRuntime final : public Runtime {
 public:
  RecordingRuntime(std::vector<std::string>& log, std::size_t workers, std::shared_ptr<Clock> clock)
      : Runtime(workers, std::move(clock)), log_(log) {}
  void spawn(std::function<void()> task) override {
    log_.push_back("task");
    Runtime::spawn(std::move(task));
  }

 private:
  std::vector<std::string>& log_;
};

class FakeApp;

class FakeTrayIcon final : public TrayIcon {
 public:
  FakeTrayIcon(App& app, TrayIconSettings settings)
      : app_(app), settings(std::move(settings)) {}
  const std::string& id() const override { return id_; }
  App& app() override { return app_; }

 private:
  App& app_;
  std::string id_ = "fake-tray";

 public:
  TrayIconSettings settings;
};

class FakeWindowBuilder final : public WindowBuilder {
 public:
  FakeWindowBuilder(FakeApp& app, std::string label, ParsedUrl url)
      : WindowBuilder(std::move(label), std::move(url)), app_(app) {}
  Result<Window*> build() override;

 private:
  FakeApp& app_;
};

class FakeApp final : public App {
 public:
  FakeApp() : FakeApp(load_config()) {}
  explicit FakeApp(AppConfig config, std::size_t workers = 2,
                   std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>())
      : config_(std::move(config)), runtime_(std::in_place, log, workers, std::move(clock)) {
    manage<TitleBarOverlays>(std::make_shared<Overlays>(*this));
  }

  // The build's configuration without update endpoints: an update pass then asks no server.
  static AppConfig config_without_update_endpoints() {
    AppConfig config = load_config();
    config.service_settings[std::string(service_names::updater)]["endpoints"] =
        nlohmann::json::array();
    return config;
  }

  const AppConfig& config() const override { return config_; }
  Runtime& runtime() override { return *runtime_; }
  // Waits for every spawned task, on the calling thread. Tasks hold handles to the app, so a
  // test joins them before it lets go of its own handle.
  void join_tasks() { runtime_.reset(); }
  Result<> emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    events_changed_.notify_all();
    return success();
  }
  void run_on_main_thread(std::function<void()> work) override { work(); }
  Window* get_window(std::string_view label) override {
    const auto found = windows.find(std::string(label));
    return found == windows.end() ? nullptr : found->second.get();
  }
  std::unique_ptr<WindowBuilder> window_builder(std::string label, ParsedUrl url) override {
    log.push_back("builder " + label);
    return std::make_unique<FakeWindowBuilder>(*this, std::move(label), std::move(url));
  }
  FakeWindow& add_window(const std::string& label) {
    auto& window = windows[label];
    window = std::make_unique<FakeWindow>(*this, label, log);
    return *window;
  }
  void open_with_default_handler(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }
  void exit(int code) override { exit_codes_.push_back(code); }
  void restart(std::filesystem::path executable) override {
    std::lock_guard lock(mutex_);
    // The restart may end the process at once: what is beside the bundle then stays.
    const std::filesystem::path folder = executable.parent_path().parent_path();
    std::error_code error;
    for (std::filesystem::directory_iterator item(folder, error), end; !error && item != end;
         item.increment(error)) {
      beside_at_restart_.push_back(item->path().filename());
    }
    restarts_.push_back(std::move(executable));
  }

  Result<std::filesystem::path> resource_dir() override {
    if (!resources) return failure("no resource directory");
    return *resources;
  }
  // Decodes nothing: the images are the ones a test placed, by path.
  Result<Image> load_image(const std::filesystem::path& path) override {
    images_asked.push_back(path);
    const auto found = images.find(path);
    if (found == images.end()) return failure("cannot load " + path.string());
    return found->second;
  }
  Result<> set_menu(MenuBar menu) override {
    log.push_back("set_menu");
    if (menu_failure) return failure(*menu_failure);
    menu_bar = std::move(menu);
    return success();
  }
  Result<TrayIcon*> add_tray_icon(TrayIconSettings settings) override {
    log.push_back("add_tray_icon");
    if (tray_failure) return failure(*tray_failure);
    tray = std::make_unique<FakeTrayIcon>(*this, std::move(settings));
    return tray.get();
  }
  bool status_area_shown() const override { return status_area; }
  Result<> set_title_area_menu(std::vector<MenuItem> items) override {
    title_area_items = std::move(items);
    return success();
  }
  AppConfig& mutable_config() { return config_; }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // The events' names, and the events with their payloads, in the order emitted.
  std::vector<std::string> emitted() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& event : events_) names.push_back(event.first);
    return names;
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void wait_for_events(std::string_view name, std::size_t count) {
    std::unique_lock lock(mutex_);
    events_changed_.wait(lock, [&] { return count_events(name) >= count; });
  }
  // False when they have not come within `limit`.
  bool wait_for_events(std::string_view name, std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return events_changed_.wait_for(lock, limit, [&] { return count_events(name) >= count; });
  }
  const std::vector<int>& exit_codes() const { return exit_codes_; }
  std::vector<std::filesystem::path> restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
  }
  // The names in the folder that holds the bundle, at each restart.
  std::vector<std::string> beside_at_restart() const {
    std::lock_guard lock(mutex_);
    return beside_at_restart_;
  }

  // Window requests and task starts in the order made, and the windows built.
  std::vector<std::string> log;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::optional<WindowSettings> built;
  std::optional<std::string> build_failure;
  std::map<std::string, std::string> window_failures;  // given to windows when built

  // Menus and the status area.
  std::optional<std::filesystem::path> resources = std::filesystem::path("/opt/ruvo");
  std::map<std::filesystem::path, Image> images;
  std::vector<std::filesystem::path> images_asked;
  std::optional<MenuBar> menu_bar;
  std::optional<std::string> menu_failure;
  std::unique_ptr<FakeTrayIcon> tray;
  std::optional<std::string> tray_failure;
  bool status_area = true;
  std::optional<std::vector<MenuItem>> title_area_items;

 private:
  static AppConfig load_config() {
    auto config = config::compiled_config();
    if (!config) ADD_FAILURE() << config.error();
    return config ? std::move(config).value() : AppConfig{};
  }
  std::size_t count_events(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        events_.begin(), events_.end(), [&](const auto& event) { return event.first == name; }));
  }

  AppConfig config_;
  std::optional<RecordingRuntime> runtime_;
  mutable std::mutex mutex_;
  std::condition_variable events_changed_;
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
  std::vector<int> exit_codes_;
  std::vector<std::filesystem::path> restarts_;
  std::vector<std::string> beside_at_restart_;

  // The title-bar overlay service, recorded in the log of the window it acts on.
  class Overlays final : public TitleBarOverlays {
   public:
    explicit Overlays(FakeApp& app) : app_(app) {}
    Result<> set_on(const std::string& label, bool on) override {
      return app_.windows.at(label)->record(on ? "overlay on" : "overlay off");
    }
    Result<> set_traffic_light_inset(const std::string& label, double x, double y) override {
      return app_.windows.at(label)->record("inset " + std::to_string(static_cast<int>(x)) +
                                            "," + std::to_string(static_cast<int>(y)));
    }

   private:
    FakeApp& app_;
  };
};

inline Result<Window*> FakeWindowBuilder::build() {
  app_.log.push_back("build");
  if (app_.build_failure) return failure(*app_.build_failure);
  FakeWindow& window = app_.add_window(settings_.label);
  window.failures = app_.window_failures;
  app_.built = settings_;
  return &window;
}

// Runs the set-up `step` on a new FakeApp whose `hook` fails with `error`, and expects the step
// to fail with that error, unchanged; returns the app for the checks of what the step left.
template <typename Step>
std::shared_ptr<FakeApp> run_with_failing_hook(std::optional<std::string> FakeApp::*hook,
                                               const std::string& error, Step step) {
  auto app = std::make_shared<FakeApp>();
  (*app).*hook = error;
  const Result<> result = step(*app);
  if (result) {
    ADD_FAILURE() << "the step succeeded although its hook failed with " << error;
  } else {
    EXPECT_EQ(result.error(), error);
  }
  return app;
}

// A page call whose one answer can be awaited.
struct RecordedCall {
  PageCall call;
  std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
  std::shared_future<Answer> answer = promise->get_future().share();

  RecordedCall(std::string command, nlohmann::json args, std::string window = "main",
               std::string page_url = {}) {
    call.command = std::move(command);
    call.args = std::move(args);
    call.window_label = window;
    call.webview_label = std::move(window);
    call.page_url = std::move(page_url);
    call.reply = Reply([promise = promise](Answer answer) {
      promise->set_value(std::move(answer));
    });
  }

  bool answered() const {
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
};

}  // namespace ruvo::testing
