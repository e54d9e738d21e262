// A small stand-in for the running application: records what the shell asks of it.
#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "platform/app.h"
#include "platform/page_call.h"

namespace ruvo::testing {

class FakeApp final : public App {
 public:
  FakeApp() : config_(load_config()), runtime_(std::in_place, 2) {}

  const AppConfig& config() const override { return config_; }
  Runtime& runtime() override { return *runtime_; }
  // Waits for every spawned task, on the calling thread. Tasks hold handles to the app, so a
  // test joins them before it lets go of its own handle.
  void join_tasks() { runtime_.reset(); }
  Result<> emit(std::string_view event, const nlohmann::json&) override {
    std::lock_guard lock(mutex_);
    emitted_.emplace_back(event);
    return success();
  }
  void run_on_main_thread(std::function<void()> work) override { work(); }
  Window* get_window(std::string_view) override { return nullptr; }
  void open_with_default_handler(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }
  void exit(int code) override { exit_codes_.push_back(code); }
  void restart() override { ++restarts_; }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  const std::vector<int>& exit_codes() const { return exit_codes_; }
  int restarts() const { return restarts_; }

 private:
  static AppConfig load_config() {
    auto config = config::build_app_config();
    if (!config) ADD_FAILURE() << config.error();
    return config ? std::move(config).value() : AppConfig{};
  }

  AppConfig config_;
  std::optional<Runtime> runtime_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::string> emitted_;
  std::vector<int> exit_codes_;
  int restarts_ = 0;
};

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
