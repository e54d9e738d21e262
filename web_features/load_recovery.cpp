/*
 * Sorts load failures by error domain and code, and times the attempts that follow. A failure
 * counts as the network or server being away only if its pair is listed; recovers_by_itself also
 * needs the page to be of the service's origin, while probe_reached_server takes what is neither
 * listed nor cancelled as an answer. RetrySchedule keeps a due time and the next wait, and sets no
 * timer itself.
 */
#include "web_features/load_recovery.h"

#include <gio/gio.h>

#include <algorithm>
#include <initializer_list>

#include "base/origin.h"
#include "base/url.h"

namespace ruvo {
namespace {

bool one_of(int code, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A code has a meaning only within its domain, so the domain is matched first; a domain not named
// here gives false.
bool network_or_server_away(const LoadFailure& failure) {
  const std::string_view domain = failure.domain;
  if (domain == engine_errors::network_domain) {
    return one_of(failure.code, {engine_errors::network_failed, engine_errors::network_transport});
  }
  if (domain == g_quark_to_string(G_IO_ERROR)) {
    return one_of(failure.code,
                  {G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_TIMED_OUT, G_IO_ERROR_HOST_UNREACHABLE,
                   G_IO_ERROR_NETWORK_UNREACHABLE, G_IO_ERROR_CONNECTION_CLOSED,
                   G_IO_ERROR_NOT_CONNECTED, G_IO_ERROR_PARTIAL_INPUT, G_IO_ERROR_PROXY_FAILED,
                   G_IO_ERROR_HOST_NOT_FOUND});
  }
  if (domain == g_quark_to_string(G_RESOLVER_ERROR)) {
    return one_of(failure.code, {G_RESOLVER_ERROR_NOT_FOUND, G_RESOLVER_ERROR_TEMPORARY_FAILURE});
  }
  // A connection cut during the handshake; a certificate the window refuses is not retried.
  if (domain == g_quark_to_string(G_TLS_ERROR)) {
    return one_of(failure.code, {G_TLS_ERROR_MISC, G_TLS_ERROR_NOT_TLS, G_TLS_ERROR_EOF});
  }
  return false;
}

bool cancelled(const LoadFailure& failure) {
  return (failure.domain == engine_errors::network_domain &&
          failure.code == engine_errors::network_cancelled) ||
         (failure.domain == g_quark_to_string(G_IO_ERROR) && failure.code == G_IO_ERROR_CANCELLED);
}

}  // namespace

bool probe_reached_server(const LoadFailure& failure) {
  return !network_or_server_away(failure) && !cancelled(failure);
}

bool recovers_by_itself(const LoadFailure& failure, std::string_view page,
                        std::string_view service_url) {
  return network_or_server_away(failure) && same_origin(page, service_url);
}

bool is_health_probe(std::string_view url, std::string_view service_url) {
  auto parsed = parse_url(url);
  return parsed && parsed->path == health_path && same_origin(url, service_url);
}

// Successive failures wait 2, 4, 8, 16, 32 and then 60 s: doubling 32 gives 64, which the cap cuts
// to 60.
void RetrySchedule::failed() {
  due_ = clock_.now() + next_wait_;
  next_wait_ = std::min<duration>(next_wait_ * 2, longest_wait);
}

void RetrySchedule::start_over() {
  due_ = clock_.now();
  next_wait_ = first_wait;
}

RetrySchedule::duration RetrySchedule::wait() const {
  // An overdue attempt gives a negative difference, which would become a huge delay when try_in
  // casts it to unsigned milliseconds.
  return std::max<duration>(due_ - clock_.now(), duration::zero());
}

}  // namespace ruvo
