// The shell as ruvo_shell runs it, plus one page command for the event-rate benchmark, so
// that the shipped program carries no benchmark hook.
//
// "bench_emit_events" {event, count, per_second}: a worker emits `count` events named `event`
// with the payload {"seq": i}, at `per_second` (0: as fast as it can); meanwhile another worker
// posts a closure to the main thread every 5 ms and keeps the longest wait, for one second
// before the first event and then until the main thread has caught up after the last. The
// answer: {"emitted", "emit_ms", "longest_main_thread_wait_ms",
// "quiet_longest_main_thread_wait_ms"}.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/page_commands.h"
#include "app/run.h"
#include "platform/app_builder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view emit_command = "bench_emit_events";

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest time a closure posted from a worker waited for the main thread.
struct MainThreadProbe {
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> longest_us{0};
  std::atomic<int> outstanding{0};

  void record(std::int64_t waited_us) {
    std::int64_t longest = longest_us.load();
    while (waited_us > longest && !longest_us.compare_exchange_weak(longest, waited_us)) {
    }
  }
};

void probe_main_thread(const ruvo::AppHandle& app, const std::shared_ptr<MainThreadProbe>& probe) {
  while (!probe->stop.load() || probe->outstanding.load() > 0) {
    if (!probe->stop.load()) {
      const auto posted = Clock::now();
      ++probe->outstanding;
      app->run_on_main_thread([probe, posted] {
        probe->record(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count());
        --probe->outstanding;
      });
    }
    std::this_thread::sleep_for(5ms);
  }
}

void emit_events(const ruvo::AppHandle& app, const std::string& event, int count,
                 int per_second, const ruvo::Reply& reply) {
  auto probe = std::make_shared<MainThreadProbe>();
  std::thread prober([app, probe] { probe_main_thread(app, probe); });
  // A second without events first: what the machine's other work alone costs the main thread.
  std::this_thread::sleep_for(1s);
  const double quiet_wait_ms = static_cast<double>(probe->longest_us.exchange(0)) / 1000.0;
  const auto start = Clock::now();
  for (int seq = 0; seq < count; ++seq) {
    // Paced in steps of 1 ms, as a steady producer such as a download would be.
    if (per_second > 0 && seq % std::max(1, per_second / 1000) == 0) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(
                                                std::int64_t{seq} * 1'000'000 / per_second));
    }
    (void)app->emit(event, {{"seq", seq}});
  }
  const double emit_ms = milliseconds_since(start);
  // The deliveries queued on the main thread are still running; keep probing a while.
  std::this_thread::sleep_for(1s);
  probe->stop = true;
  prober.join();
  reply(ruvo::Answer::success({{"emitted", count},
                               {"emit_ms", emit_ms},
                               {"longest_main_thread_wait_ms", probe->longest_us.load() / 1000.0},
                               {"quiet_longest_main_thread_wait_ms", quiet_wait_ms}}));
}

bool handle_bench_command(const ruvo::AppHandle& app, ruvo::PageCall& call) {
  if (call.command != emit_command) return ruvo::handle_page_command(app, call);
  const std::string event = call.args.value("event", std::string("bench-tick"));
  const int count = std::clamp(call.args.value("count", 0), 0, 10'000'000);
  const int per_second = std::clamp(call.args.value("per_second", 0), 0, 10'000'000);
  app->runtime().spawn([app, event, count, per_second, reply = call.reply] {
    emit_events(app, event, count, per_second, reply);
  });
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ruvo::run_with_page_commands(argc, argv, handle_bench_command);
}
