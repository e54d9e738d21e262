// The background update schedule on an injected clock that jumps to each deadline.
#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.h"
#include "updates/setup_updater.h"

namespace ruvo::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto period = std::chrono::duration_cast<Clock::duration>(check_period);

// When each check began, counted from the start; stops after `count` checks.
std::vector<Clock::duration> run_checks(int count, std::vector<Clock::duration> check_lengths) {
  testing::FakeClock clock;
  std::vector<Clock::duration> started;
  run_update_schedule(clock, [&] {
    started.push_back(clock.elapsed());
    const std::size_t index = started.size() - 1;
    if (index < check_lengths.size()) clock.advance(check_lengths[index]);
    if (started.size() == static_cast<std::size_t>(count)) clock.stop();
  });
  return started;
}

TEST(UpdateSchedule, checks_twice_at_thirty_seconds_then_once_per_period) {
  const auto started = run_checks(5, {});
  const std::vector<Clock::duration> expected = {30s, 30s, 30s + period, 30s + 2 * period,
                                                 30s + 3 * period};
  EXPECT_EQ(started, expected);
}

TEST(UpdateSchedule, counts_periods_from_the_timer_created_after_the_first_check) {
  const auto started = run_checks(3, {100s});
  const std::vector<Clock::duration> expected = {30s, 130s, 130s + period};
  EXPECT_EQ(started, expected);
}

TEST(UpdateSchedule, delivers_missed_ticks_at_once_after_a_long_check) {
  // The third check takes three and a half periods: the ticks it missed follow at once.
  const auto started = run_checks(7, {0s, 0s, period * 7 / 2});
  const auto late = 30s + period + period * 7 / 2;
  const std::vector<Clock::duration> expected = {30s, 30s, 30s + period, late, late, late,
                                                 30s + 5 * period};
  EXPECT_EQ(started, expected);
}

TEST(UpdateSchedule, ends_without_a_check_when_the_clock_stops_during_the_first_wait) {
  testing::FakeClock clock;
  clock.stop();
  int checks = 0;
  run_update_schedule(clock, [&] { ++checks; });
  EXPECT_EQ(checks, 0);
}

}  // namespace
}  // namespace ruvo::updates
