// The task runtime: detached tasks on workers, and the periodic timer on a replaceable clock.
#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.h"
#include "fake_clock.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;

using testing::FakeClock;

// The first tick does not wait a whole period: four ticks end at 0h, 4h, 8h and 12h, not at 4h to
// 16h.
TEST(PeriodicTimerTest, first_tick_is_due_at_once_then_one_per_period) {
  FakeClock clock;
  PeriodicTimer timer(clock, 4h);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(timer.tick());
  EXPECT_EQ(clock.wakes(), (std::vector<Clock::duration>{0h, 4h, 8h, 12h}));
}

TEST(PeriodicTimerTest, missed_ticks_are_delivered_at_once) {
  FakeClock clock;
  PeriodicTimer timer(clock, 4h);
  ASSERT_TRUE(timer.tick());
  clock.advance(13h);  // busy through the ticks due at 4h, 8h and 12h
  // Three of these ticks are overdue and return at 13h without waiting. The fourth is due at 16h,
  // so the schedule stays on multiples of the period instead of moving to 17h.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(timer.tick());
  EXPECT_EQ(clock.wakes(), (std::vector<Clock::duration>{0h, 13h, 13h, 13h, 16h}));
}

TEST(PeriodicTimerTest, period_counts_from_creation_not_from_the_last_tick) {
  FakeClock clock;
  clock.advance(30s);
  // Created at 30s, so ticks fall due at 30s and 4h 30s. The hour of work after the first one
  // shortens the next wait to three hours; counting from the end of that work would give 5h 30s.
  PeriodicTimer timer(clock, 4h);
  ASSERT_TRUE(timer.tick());
  clock.advance(1h);  // work after a tick does not push the next one back
  ASSERT_TRUE(timer.tick());
  EXPECT_EQ(clock.wakes(), (std::vector<Clock::duration>{30s, 4h + 30s}));
}

TEST(PeriodicTimerTest, stopped_clock_ends_the_timer) {
  FakeClock clock;
  PeriodicTimer timer(clock, 4h);
  ASSERT_TRUE(timer.tick());
  clock.stop();
  // False tells the caller's loop to end; the stopped clock answers a plain sleep the same way.
  EXPECT_FALSE(timer.tick());
  EXPECT_FALSE(clock.sleep_for(1s));
}

TEST(SteadyClockTest, stop_wakes_sleepers_and_later_sleeps_end_at_once) {
  SteadyClock clock;
  std::latch sleeping(2);
  std::vector<std::future<bool>> sleepers;
  for (int i = 0; i < 2; ++i) {
    sleepers.push_back(std::async(std::launch::async, [&] {
      sleeping.count_down();
      return clock.sleep_for(24h);
    }));
  }
  // The latch is counted down just before each sleep, so stop() may arrive shortly before a sleep
  // begins or during it. Either way the sleep has to return false; otherwise get() below would
  // block for 24 hours.
  sleeping.wait();
  clock.stop();
  for (auto& sleeper : sleepers) EXPECT_FALSE(sleeper.get());
  EXPECT_FALSE(clock.sleep_for(24h));
}

TEST(SteadyClockTest, past_deadline_returns_true_at_once) {
  SteadyClock clock;
  // True means the deadline was reached and false that the clock was stopped, so a deadline
  // already past still counts as reached.
  EXPECT_TRUE(clock.sleep_until(clock.now() - 1s));
  EXPECT_TRUE(clock.sleep_for(0s));
}

TEST(RuntimeTest, spawned_tasks_run_on_worker_threads) {
  Runtime runtime(2);
  constexpr int task_count = 20;
  std::latch done(task_count);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for (int i = 0; i < task_count; ++i) {
    runtime.spawn([&] {
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      done.count_down();
    });
  }
  // Returns after all 20 tasks have recorded their thread, so the set can be read below without
  // the mutex. A spawn that ran its task on the calling thread would leave this thread's id in it.
  done.wait();
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(RuntimeTest, a_blocked_task_does_not_hold_up_the_others) {
  // Declared before the runtime, whose destruction runs the tasks still queued.
  std::promise<void> release;
  std::promise<void> second_ran;
  std::future<void> ran = second_ran.get_future();
  Runtime runtime(2);
  // The task captures this by value: the local is declared after the runtime and so is destroyed
  // before it.
  std::shared_future<void> released = release.get_future().share();
  runtime.spawn([released] { released.wait(); });
  runtime.spawn([&] { second_ran.set_value(); });
  // The wait is bounded and its outcome kept for later, because the first worker stays blocked
  // until the promise is set.
  const std::future_status second = ran.wait_for(10s);
  // Released before the check, so that a failure ends the test instead of hanging it.
  release.set_value();
  EXPECT_EQ(second, std::future_status::ready) << "the second task waited for the blocked one";
}

TEST(RuntimeTest, destruction_stops_the_clock_so_sleeping_tasks_end) {
  // Lives outside the block so that it outlasts the runtime, and is atomic because both workers
  // may add to it at once.
  std::atomic<int> woke_stopped = 0;
  {
    Runtime runtime(2);
    std::latch started(2);
    for (int i = 0; i < 2; ++i) {
      runtime.spawn([&] {
        started.count_down();
        if (!runtime.clock().sleep_for(24h)) ++woke_stopped;
      });
    }
    // Makes sure both tasks have started before the runtime is destroyed at the end of the block.
    // The count of 2 afterwards also needs destruction to wait for them to finish.
    started.wait();
  }
  EXPECT_EQ(woke_stopped, 2);
}

TEST(RuntimeTest, runtime_uses_the_clock_it_is_given) {
  auto clock = std::make_shared<FakeClock>();
  Runtime runtime(1, clock);
  // Compares addresses, so a runtime that made its own clock would fail.
  EXPECT_EQ(&runtime.clock(), clock.get());
}

}  // namespace
}  // namespace ruvo
