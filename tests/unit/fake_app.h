// A small fake of the platform's app and window that records what the shell asks of them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "platform/app.h"

namespace ruvo::testing {

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label, std::vector<std::string>& log)
      : label_(std::move(label)), log_(log) {}

  const std::string& label() const override { return label_; }
  Result<> show() override { return record("show"); }
  Result<> hide() override { return record("hide"); }
  Result<> unminimize() override { return record("unminimize"); }
  Result<> set_focus() override { return record("set_focus"); }
  Result<> set_title_bar_overlay(bool on) override {
    return record(on ? "overlay on" : "overlay off");
  }
  Result<> set_traffic_light_inset(double x, double y) override {
    return record("inset " + std::to_string(static_cast<int>(x)) + "," +
                  std::to_string(static_cast<int>(y)));
  }

  // Steps named here fail with the given text.
  std::map<std::string, std::string> failures;

 private:
  Result<> record(const std::string& step) {
    log_.push_back(step);
    if (const auto failing = failures.find(step); failing != failures.end()) {
      return failure(failing->second);
    }
    return success();
  }

  std::string label_;
  std::vector<std::string>& log_;
};

struct BuiltWindowSettings {
  std::string label;
  std::string url;
  std::string title;
  double width = 0;
  double height = 0;
  std::optional<bool> visible;
  std::optional<bool> decorations;
  bool center = false;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  std::vector<std::pair<std::string, bool>> scripts;
};

class FakeApp;

class FakeWindowBuilder final : public WindowBuilder {
 public:
  FakeWindowBuilder(FakeApp& app, std::string label, ParsedUrl url);
  WindowBuilder& title(std::string title) override {
    settings_.title = std::move(title);
    return *this;
  }
  WindowBuilder& inner_size(double width, double height) override {
    settings_.width = width;
    settings_.height = height;
    return *this;
  }
  WindowBuilder& visible(bool visible) override {
    settings_.visible = visible;
    return *this;
  }
  WindowBuilder& decorations(bool decorations) override {
    settings_.decorations = decorations;
    return *this;
  }
  WindowBuilder& center() override {
    settings_.center = true;
    return *this;
  }
  WindowBuilder& on_navigation(NavigationHandler handler) override {
    settings_.on_navigation = std::move(handler);
    return *this;
  }
  WindowBuilder& on_new_window(NewWindowHandler handler) override {
    settings_.on_new_window = std::move(handler);
    return *this;
  }
  WindowBuilder& initialization_script(std::string source, bool main_frame_only) override {
    settings_.scripts.emplace_back(std::move(source), main_frame_only);
    return *this;
  }
  Result<Window*> build() override;

 private:
  FakeApp& app_;
  BuiltWindowSettings settings_;
};

class FakeApp final : public App {
 public:
  FakeApp() : config_(config::build_app_config().value()), runtime_(1) {}

  const AppConfig& config() const override { return config_; }
  Runtime& runtime() override { return runtime_; }
  Result<> emit(std::string_view event, const nlohmann::json& payload) override {
    emitted.emplace_back(std::string(event), payload);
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
  void open_with_default_handler(const std::string& url) override { opened.push_back(url); }
  void exit(int code) override { exit_codes.push_back(code); }
  void restart() override { log.push_back("restart"); }

  FakeWindow& add_window(const std::string& label) {
    auto& window = windows[label];
    window = std::make_unique<FakeWindow>(label, log);
    return *window;
  }

  std::vector<std::string> log;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::optional<BuiltWindowSettings> built;
  std::optional<std::string> build_failure;
  std::map<std::string, std::string> window_failures;  // given to windows when built
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  std::vector<std::string> opened;
  std::vector<int> exit_codes;

 private:
  AppConfig config_;
  Runtime runtime_;
};

inline FakeWindowBuilder::FakeWindowBuilder(FakeApp& app, std::string label, ParsedUrl url)
    : app_(app) {
  settings_.label = std::move(label);
  settings_.url = url.text;
}

inline Result<Window*> FakeWindowBuilder::build() {
  app_.log.push_back("build");
  if (app_.build_failure) return failure(*app_.build_failure);
  FakeWindow& window = app_.add_window(settings_.label);
  window.failures = app_.window_failures;
  app_.built = settings_;
  return &window;
}

}  // namespace ruvo::testing
