// Which failed loads the window recovers from by itself, and how long it waits between tries.
#include "web_features/load_recovery.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_clock.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* service_page = "https://ruvo.example/dashboard";

std::string domain(GQuark quark) { return g_quark_to_string(quark); }

TEST(LoadRecovery, recovers_only_from_a_missing_network_or_server_on_the_service) {
  struct Case {
    std::string name;
    std::string domain;
    int code;
    std::string page;
    bool recovers;
  };
  const std::vector<Case> cases = {
      {"connection refused", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED,
       service_page, true},
      {"connection reset", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_CLOSED,
       "https://ruvo.example/cases/7?tab=notes", true},
      {"timed out", domain(G_IO_ERROR), G_IO_ERROR_TIMED_OUT, service_page, true},
      {"no route to the network", domain(G_IO_ERROR), G_IO_ERROR_NETWORK_UNREACHABLE,
       service_page, true},
      {"proxy away", domain(G_IO_ERROR), G_IO_ERROR_PROXY_FAILED, service_page, true},
      {"name not resolved", domain(G_RESOLVER_ERROR), G_RESOLVER_ERROR_NOT_FOUND,
       service_page, true},
      {"resolver not ready", domain(G_RESOLVER_ERROR), G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       service_page, true},
      {"reset during the handshake", domain(G_TLS_ERROR), G_TLS_ERROR_NOT_TLS, service_page,
       true},
      {"engine's transport error", "WebKitNetworkError", 300, service_page, true},
      {"engine's network failure", "WebKitNetworkError", 399, service_page, true},
      {"cancelled by the engine", "WebKitNetworkError", 302, service_page, false},
      {"cancelled by GIO", domain(G_IO_ERROR), G_IO_ERROR_CANCELLED, service_page, false},
      {"file not found", "WebKitNetworkError", 303, service_page, false},
      {"refused by the navigation rule or made a download", "WebKitPolicyError", 102,
       service_page, false},
      {"a certificate refused", domain(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE, service_page,
       false},
      {"handshake failed", domain(G_TLS_ERROR), G_TLS_ERROR_HANDSHAKE, service_page, false},
      {"permission denied", domain(G_IO_ERROR), G_IO_ERROR_PERMISSION_DENIED, service_page,
       false},
      {"another origin", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED,
       "https://other.example/dashboard", false},
      {"plain http on the service's host", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED,
       "http://ruvo.example/dashboard", false},
      {"a sub-domain", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED,
       "https://app.ruvo.example/dashboard", false},
      {"no page", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recovers_by_itself({c.domain, c.code}, c.page, service_page), c.recovers) << c.name;
  }
}

TEST(LoadRecovery, a_failed_probe_that_reached_a_server_tells_that_the_service_answers) {
  struct Case {
    std::string name;
    std::string domain;
    int code;
    bool reached;
  };
  const std::vector<Case> cases = {
      {"a certificate refused", domain(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE, true},
      {"handshake failed", domain(G_TLS_ERROR), G_TLS_ERROR_HANDSHAKE, true},
      {"file not found", "WebKitNetworkError", 303, true},
      {"connection refused", domain(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED, false},
      {"name not resolved", domain(G_RESOLVER_ERROR), G_RESOLVER_ERROR_NOT_FOUND, false},
      {"engine's network failure", "WebKitNetworkError", 399, false},
      {"reset during the handshake", domain(G_TLS_ERROR), G_TLS_ERROR_NOT_TLS, false},
      {"timed out or cancelled by the page", "WebKitNetworkError", 302, false},
      {"cancelled by GIO", domain(G_IO_ERROR), G_IO_ERROR_CANCELLED, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe_reached_server({c.domain, c.code}), c.reached) << c.name;
  }
}

TEST(LoadRecovery, knows_the_health_probe_of_the_service_only) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://ruvo.example/api/health", true},
      {"https://ruvo.example:443/api/health", true},
      {"https://ruvo.example/api/health?t=1", true},
      {"https://ruvo.example/api/healthy", false},
      {"https://ruvo.example/x/api/health", false},
      {"https://other.example/api/health", false},
      {"http://ruvo.example/api/health", false},
      {"not a url", false},
  };
  for (const auto& [url, probe] : cases) {
    EXPECT_EQ(is_health_probe(url, service_page), probe) << url;
  }
}

// What happens to the schedule, and the wait it then gives before the next attempt.
enum class Step { fail, start_over, pass };
struct Event {
  Step step;
  Clock::duration after;  // the time that passes before the step
  Clock::duration wait;
};

TEST(RetrySchedule, doubles_from_two_seconds_to_a_minute_and_starts_over_on_a_new_network) {
  struct Case {
    std::string name;
    std::vector<Event> events;
  };
  const std::vector<Case> cases = {
      {"a dead service", {{Step::fail, 0s, 2s}, {Step::fail, 2s, 4s}, {Step::fail, 4s, 8s},
                          {Step::fail, 8s, 16s}, {Step::fail, 16s, 32s}, {Step::fail, 32s, 60s},
                          {Step::fail, 60s, 60s}, {Step::fail, 60s, 60s}}},
      {"a new network after long waits",
       {{Step::fail, 0s, 2s}, {Step::fail, 2s, 4s}, {Step::fail, 4s, 8s},
        {Step::start_over, 3s, 0s}, {Step::fail, 0s, 2s}, {Step::fail, 2s, 4s}}},
      {"a wake-up before the due time",
       {{Step::fail, 0s, 2s}, {Step::fail, 2s, 4s}, {Step::start_over, 1s, 0s}}},
      {"the wait shrinks as time passes", {{Step::fail, 0s, 2s}, {Step::fail, 2s, 4s},
                                           {Step::pass, 3s, 1s}, {Step::pass, 5s, 0s}}},
  };
  for (const Case& c : cases) {
    testing::FakeClock clock;
    RetrySchedule schedule(clock);
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& event = c.events[i];
      clock.advance(event.after);
      if (event.step == Step::fail) schedule.failed();
      if (event.step == Step::start_over) schedule.start_over();
      EXPECT_EQ(schedule.wait(), event.wait) << c.name << ", step " << i + 1;
    }
  }
}

}  // namespace
}  // namespace ruvo
