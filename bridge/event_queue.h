// Events emitted on any thread, handed to the main thread in batches of bounded size, so that
// a burst never holds the main thread for one long delivery.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo {

struct QueuedEvent {
  std::string name;
  nlohmann::json payload;
  std::optional<std::string> target;  // the one webview label it is for; every page when unset
};

class EventQueue {
 public:
  // What one main-loop iteration delivers at most.
  static constexpr std::size_t default_batch_limit = 500;

  explicit EventQueue(std::size_t batch_limit = default_batch_limit);

  // Any thread. True when the caller must schedule a take: none is due yet.
  bool push(QueuedEvent event);

  struct Batch {
    std::vector<QueuedEvent> events;  // the oldest waiting, in the order pushed
    bool more = false;                // the caller must schedule another take
  };
  // One take per scheduling.
  Batch take();

 private:
  const std::size_t batch_limit_;
  std::mutex mutex_;
  std::deque<QueuedEvent> waiting_;
  bool take_due_ = false;
};

}  // namespace ruvo
