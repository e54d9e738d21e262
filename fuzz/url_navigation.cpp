// Addresses from pages and servers: the URL reading, the origin comparison and the main window's
// navigation rule. Input: two URLs separated by a line break.
#include <cstdint>
#include <string>

#include "base/origin.h"
#include "base/url.h"
#include "fuzz_input.h"
#include "window/navigation.h"

namespace {

using namespace ruvo;

// Only the ASCII letters A to Z count as upper case, so digits, punctuation, bytes above 127 and
// an empty text all pass.
bool lower_case(std::string_view text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

void check_one(std::string_view text) {
  const auto parsed = parse_url(text);
  const bool allowed = is_navigation_allowed(text);
  // The same text is judged under a second host, so the checks below can tell a rule that follows
  // its argument from one tied to the built-in host.
  const bool allowed_elsewhere = is_navigation_allowed(text, "example.org");
  // Everything after this block reads through `parsed`, so an unreadable text has to leave here.
  if (!parsed) {
    fuzz::require(!allowed && !allowed_elsewhere, "an unreadable address never loads");
    fuzz::require(!same_origin(text, text), "an unreadable address has no origin");
    return;
  }
  const auto again = parse_url(text);
  fuzz::require(again.ok() && again->host == parsed->host && again->port == parsed->port &&
                    again->path == parsed->path && again->scheme == parsed->scheme,
                "an address reads the same every time");
  fuzz::require(!parsed->scheme.empty() && lower_case(parsed->scheme), "schemes are lower case");
  fuzz::require(lower_case(parsed->host), "hosts are lower case");
  fuzz::require(parsed->has_authority || parsed->host.empty(), "a host comes with an authority");
  // An absent port passes; the range is read only once a port is known to be there.
  fuzz::require(!parsed->port || (*parsed->port >= 0 && *parsed->port <= 65535), "ports are ports");
  // Without a host there is no origin, so such an address must not match even itself.
  fuzz::require(same_origin(text, text) == (parsed->has_authority && !parsed->host.empty()),
                "an address with a host is its own origin");
  // Other schemes that the rule allows are not constrained here.
  if (allowed && parsed->scheme == "https") {
    fuzz::require(parsed->host == build::SERVICE_HOST, "https loads only from the service");
  }
  if (allowed && parsed->scheme == "http") {
    fuzz::require(parsed->host == "localhost", "http loads only from this computer");
  }
  if (allowed_elsewhere && parsed->scheme == "https") {
    fuzz::require(parsed->host == "example.org", "the rule takes the host it is given");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::text_of(data, size);
  const std::string_view first = fuzz::take_until(rest, '\n');
  // Only the first line break splits: "a\nb\nc" gives "a" and "b\nc", and input without one leaves
  // the second text empty.
  const std::string_view second = rest;
  check_one(first);
  check_one(second);
  // This runs even when either text was unreadable, so the symmetry must hold for those too.
  fuzz::require(same_origin(first, second) == same_origin(second, first),
                "origins compare both ways alike");
  return 0;
}
