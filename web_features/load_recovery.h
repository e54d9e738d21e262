// When a page of the service fails to load for want of a network or a server, the window waits
// for the service and loads the page again by itself. These are its rules: which failures it
// recovers from, and how long it waits between its own attempts.
#pragma once

#include <string_view>

#include "base/runtime.h"

namespace ruvo {

// A failed load as the engine reports it: the error's domain name and code.
struct LoadFailure {
  std::string_view domain;
  int code = 0;
};

// The engine's own error domains and the codes that matter here.
namespace engine_errors {
inline constexpr std::string_view network_domain = "WebKitNetworkError";
inline constexpr int network_failed = 399;
inline constexpr int network_transport = 300;
inline constexpr int network_cancelled = 302;
}  // namespace engine_errors

// Whether the load of `page` failed only because the network or the service was away, so that
// loading it again later can succeed: not a cancelled load, not a navigation the window or a
// download ended, not a bad certificate, and only for a page of the service at `service_url`.
bool recovers_by_itself(const LoadFailure& failure, std::string_view page,
                        std::string_view service_url);

// Whether a health probe that failed still tells that a server answered at the service's
// address: it failed after connecting (a certificate, a protocol fault), neither for want of a
// network or server nor because it was cancelled or timed out.
bool probe_reached_server(const LoadFailure& failure);

// Whether `url` is the service's health endpoint, which the offline screen asks while it is up:
// its answer tells that the service can be reached again.
inline constexpr std::string_view health_path = "/api/health";
bool is_health_probe(std::string_view url, std::string_view service_url);

// When the window tries the failed page again by itself: 2 s after the failure, then twice as
// long after each failed attempt, up to a minute; a change of network or a wake-up from sleep
// starts again at once.
class RetrySchedule {
 public:
  using duration = Clock::duration;
  static constexpr std::chrono::seconds first_wait{2};
  static constexpr std::chrono::seconds longest_wait{60};

  explicit RetrySchedule(const Clock& clock) : clock_(clock) {}

  // A load failed: the next attempt is due after the current wait, which then doubles.
  void failed();
  // The network changed or the computer woke: an attempt is due now, and the waits start over.
  void start_over();
  // When the next attempt is due; in the past when it is due now.
  Clock::time_point due() const { return due_; }
  // How long until then, never negative.
  duration wait() const;

 private:
  const Clock& clock_;
  duration next_wait_ = first_wait;
  Clock::time_point due_{};
};

}  // namespace ruvo
