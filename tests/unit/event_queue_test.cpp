#include "bridge/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ruvo {
namespace {

QueuedEvent tick(int seq) { return {"tick", {{"seq", seq}}}; }

TEST(EventQueue, a_burst_larger_than_the_limit_comes_in_bounded_batches_in_order) {
  EventQueue queue(500);
  int schedules = 0;
  for (int seq = 0; seq < 1234; ++seq) schedules += queue.push(tick(seq)) ? 1 : 0;
  EXPECT_EQ(schedules, 1);

  std::vector<std::size_t> sizes;
  int next = 0;
  for (bool more = true; more;) {
    EventQueue::Batch batch = queue.take();
    sizes.push_back(batch.events.size());
    for (const QueuedEvent& event : batch.events) EXPECT_EQ(event.payload["seq"], next++);
    more = batch.more;
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 234}));
  EXPECT_EQ(next, 1234);
  // Everything delivered: the next event schedules a take of its own again.
  EXPECT_TRUE(queue.push(tick(1234)));
  EXPECT_FALSE(queue.push(tick(1235)));
}

TEST(EventQueue, a_limit_of_zero_still_delivers_one_at_a_time) {
  EventQueue queue(0);
  EXPECT_TRUE(queue.push(tick(0)));
  EXPECT_FALSE(queue.push(tick(1)));
  EXPECT_EQ(queue.take().events.size(), 1u);
  EXPECT_EQ(queue.take().events.size(), 1u);
}

// A producer thread emits while the consumer takes whenever a take was scheduled, as the main
// loop does: nothing is lost, nothing comes twice or out of order, and no take is ever due
// twice at once.
TEST(EventQueue, events_pushed_during_takes_all_arrive_once_and_in_order) {
  constexpr int count = 50'000;
  constexpr std::size_t limit = 300;
  EventQueue queue(limit);
  std::atomic<int> due{0};
  std::atomic<int> most_due{0};
  auto schedule = [&] {
    const int now = ++due;
    int most = most_due.load();
    while (now > most && !most_due.compare_exchange_weak(most, now)) {
    }
  };

  std::thread producer([&] {
    for (int seq = 0; seq < count; ++seq) {
      if (queue.push(tick(seq))) schedule();
    }
  });
  int next = 0;
  std::size_t largest = 0;
  bool in_order = true;
  while (next < count) {
    if (due.load() == 0) {
      std::this_thread::yield();
      continue;
    }
    --due;
    EventQueue::Batch batch = queue.take();
    largest = std::max(largest, batch.events.size());
    for (const QueuedEvent& event : batch.events) in_order = in_order && event.payload["seq"] == next++;
    if (batch.more) schedule();
  }
  producer.join();

  EXPECT_TRUE(in_order);
  EXPECT_EQ(next, count);
  EXPECT_LE(largest, limit);
  EXPECT_EQ(most_due.load(), 1);
  EXPECT_EQ(due.load(), 0);
  EXPECT_TRUE(queue.take().events.empty());
}

}  // namespace
}  // namespace ruvo
