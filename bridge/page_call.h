// A command call from a page through the page bridge, and its one answer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo {

struct Answer {
  bool ok = true;
  nlohmann::json value;

  static Answer success(nlohmann::json value = nullptr) { return {true, std::move(value)}; }
  static Answer failure(std::string text) { return {false, std::move(text)}; }
};

// Accepts exactly one answer; later ones are dropped. Copies share the one answer, so a call
// may travel to a worker task; the platform hands the answer to the page on the main thread.
class Reply {
 public:
  using Sender = std::function<void(Answer)>;

  Reply() = default;
  explicit Reply(Sender send) : state_(std::make_shared<State>(std::move(send))) {}

  void operator()(Answer answer) const {
    if (!state_ || state_->answered.exchange(true)) return;
    state_->send(std::move(answer));
  }
  bool answered() const { return !state_ || state_->answered.load(); }

  // Settles the call without an answer, for a call that the end of the process answers (a
  // restart). The sender is never run and never released: a released sender lets the platform
  // settle the page's call with a failure of its own.
  void withhold() const {
    if (!state_ || state_->answered.exchange(true)) return;
    static std::mutex mutex;
    static auto* const withheld = new std::vector<Sender>();  // lives until the process ends
    std::lock_guard lock(mutex);
    withheld->push_back(std::move(state_->send));
  }

 private:
  struct State {
    explicit State(Sender sender) : send(std::move(sender)) {}
    Sender send;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

struct PageCall {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  std::string webview_label;
  // URL of the document that made the call, as the platform saw it; never taken from the page.
  std::string page_url;
  Reply reply;
};

}  // namespace ruvo
