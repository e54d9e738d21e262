// HTTPS GET for the update service, by libcurl: server certificates checked against the
// system's CA store (plus any extra CA given) and host names against the certificate;
// redirects followed (at most 10, https only); no overall time-out, but a transfer that has
// received nothing for a long while ends. Blocks the calling worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

struct HttpRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  // PEM certificates trusted in addition to the system store; empty for the store alone.
  std::string extra_ca_pem;
  // A server that stops sending ends the transfer after this long without a byte. Packages are
  // large and links slow, so there is no limit on the whole transfer.
  std::chrono::seconds stall_limit{120};
  // The proxy to use, as a URL; nullopt asks the desktop's proxy settings.
  std::optional<std::string> proxy;
};

struct HttpStatus {
  long code = 0;
  std::string reason;  // the standard phrase of the code, else the server's
  std::optional<std::string> content_length;  // the final answer's header value, untrimmed

  bool success() const { return code >= 200 && code <= 299; }
};

// Called with each piece of a successful (2xx) answer's body as the network delivers it,
// together with the answer's status line and headers. A failure ends the transfer.
using BodyChunk =
    std::function<Result<>(const HttpStatus& answer, std::span<const std::uint8_t> chunk)>;

// Sends the request and streams a 2xx body to `on_body`; the body of any other status is
// discarded. Fails with libcurl's text when there is no answer or the body breaks off, and with
// `on_body`'s text when it failed.
Result<HttpStatus> http_get(const HttpRequest& request, const BodyChunk& on_body);

// The standard reason phrase of a status code, or empty.
std::string_view standard_reason_phrase(long code);

// Whether the header line "Name: value" has the name `name`; HTTP compares names without
// regard to case.
bool is_header_named(std::string_view header, std::string_view name);

// The total length from a Content-Length value: an unsigned decimal number, a leading plus
// allowed; anything else gives none.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace ruvo::updates
