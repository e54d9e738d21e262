#include "bridge/event_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ruvo {

EventQueue::EventQueue(std::size_t batch_limit) : batch_limit_(std::max<std::size_t>(1, batch_limit)) {}

bool EventQueue::push(QueuedEvent event) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(event));
  return !std::exchange(take_due_, true);
}

EventQueue::Batch EventQueue::take() {
  std::lock_guard lock(mutex_);
  Batch batch;
  const std::size_t count = std::min(batch_limit_, waiting_.size());
  batch.events.reserve(count);
  const auto end = waiting_.begin() + static_cast<std::ptrdiff_t>(count);
  std::move(waiting_.begin(), end, std::back_inserter(batch.events));
  waiting_.erase(waiting_.begin(), end);
  // While events wait, the next take stays due and no push schedules one of its own.
  batch.more = !waiting_.empty();
  take_due_ = batch.more;
  return batch;
}

}  // namespace ruvo
