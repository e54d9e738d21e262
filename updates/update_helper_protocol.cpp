/*
 * Carries requests, statuses and lists of byte strings between the two processes as
 * length-prefixed frames. The conversions for requests and statuses give plain lists of strings,
 * which are packed into one payload and framed; reading undoes those steps in reverse, and each
 * step returns a failure for input it cannot accept. Nothing is kept between calls, so the
 * position in the stream lives in the descriptor alone.
 */
#include "updates/update_helper_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace ruvo::updates {
namespace {

// read_frame accepts only what is listed here, so a kind added to the enumeration alone would be
// written but refused on arrival.
constexpr std::array known_kinds = {FrameKind::request, FrameKind::go_on, FrameKind::status,
                                    FrameKind::body,    FrameKind::entry, FrameKind::result};

// Appends the four bytes from the highest down: 300 becomes 00 00 01 2c.
void put_length(std::string& bytes, std::size_t length) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((length >> shift) & 0xff);
  }
}

// The caller makes sure that four bytes are there. The cast to unsigned char keeps a byte of 0x80
// or more from being sign-extended over the bytes already gathered.
std::size_t length_at(std::string_view bytes) {
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  return length;
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A socket is sent to without SIGPIPE: a helper gone is a failure, not the shell's end.
    ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A pipe refuses send with ENOTSOCK, so the same bytes go through write; the tests below then
    // judge whichever call ran last.
    if (written < 0 && errno == ENOTSOCK) written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failure(std::string("the update helper's pipe: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

// Reads exactly `length` bytes; how many arrived before the end of the stream otherwise.
Result<std::size_t> read_all(int fd, char* into, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::read(fd, into + done, length - done);
    if (got < 0 && errno == EINTR) continue;
    // A peer that ended before it read all that was sent to it resets the socket: it is gone
    // all the same.
    if (got < 0 && errno == ECONNRESET) break;
    if (got < 0) return failure(std::string("the update helper's pipe: ") + std::strerror(errno));
    // The count so far is returned, not a failure, so that read_frame can tell an end between
    // frames (0) from one inside a header (1 to 4).
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The prefix keeps a missing value apart from an empty one: none is "-", an empty string "+", and
// the text "-" travels as "+-".
std::string optional_field(const std::optional<std::string>& value) {
  return value ? "+" + *value : "-";
}

Result<std::optional<std::string>> optional_of(std::string_view field) {
  if (field == "-") return std::optional<std::string>();
  if (field.starts_with('+')) return std::optional<std::string>(field.substr(1));
  return failure("a malformed optional field");
}

template <typename Number>
Result<Number> number_of(std::string_view field) {
  Number number{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
  // The whole field must be the number: "12x" stops early and is refused, as are an empty field
  // and a value too large for the type.
  if (error != std::errc{} || end != field.data() + field.size()) {
    return failure("a malformed number field");
  }
  return number;
}

}  // namespace

// Header and payload go out in separate writes, so a descriptor needs one writer at a time. An
// empty payload sends the five header bytes alone.
Result<> write_frame(int fd, FrameKind kind, std::string_view payload) {
  std::string header(1, static_cast<char>(kind));
  put_length(header, payload.size());
  RUVO_TRY(write_all(fd, header));
  return write_all(fd, payload);
}

Result<Frame> read_frame(int fd) {
  char header[5];
  RUVO_TRY_VALUE(got, read_all(fd, header, sizeof header));
  // HelperRun::next compares this text word for word to tell a helper that ended from a malformed
  // answer; change both together.
  if (got == 0) return failure("the end of the stream");
  if (got < sizeof header) return failure("a frame cut short");
  const auto kind = static_cast<FrameKind>(header[0]);
  if (std::ranges::find(known_kinds, kind) == known_kinds.end()) {
    return failure("a frame of an unknown kind");
  }
  const std::size_t length = length_at({header + 1, 4});
  // Checked before the string is allocated, so a bad length cannot claim up to 4 GiB.
  if (length > max_frame_payload) return failure("a frame larger than any this program sends");
  Frame frame{kind, std::string(length, '\0')};
  RUVO_TRY_VALUE(read, read_all(fd, frame.payload.data(), length));
  if (read < length) return failure("a frame cut short");
  return frame;
}

std::string pack_fields(std::span<const std::string> fields) {
  std::string payload;
  for (const auto& field : fields) {
    put_length(payload, field.size());
    payload += field;
  }
  return payload;
}

Result<std::vector<std::string>> unpack_fields(std::string_view payload) {
  std::vector<std::string> fields;
  while (!payload.empty()) {
    if (payload.size() < 4) return failure("a field cut short");
    const std::size_t length = length_at(payload);
    payload.remove_prefix(4);
    // Compared with what remains after the prefix, so the substr below is never silently
    // shortened.
    if (length > payload.size()) return failure("a field cut short");
    fields.emplace_back(payload.substr(0, length));
    payload.remove_prefix(length);
  }
  return fields;
}

std::vector<std::string> request_fields(const HttpRequest& request) {
  std::vector<std::string> fields = {request.url, request.user_agent, request.extra_ca_pem,
                                     std::to_string(request.stall_limit.count()),
                                     optional_field(request.proxy)};
  // Headers vary in number and so come last, after the five fixed fields that request_of reads by
  // position.
  fields.insert(fields.end(), request.headers.begin(), request.headers.end());
  return fields;
}

Result<HttpRequest> request_of(std::span<const std::string> fields) {
  if (fields.size() < 5) return failure("a request with too few fields");
  HttpRequest request;
  request.url = fields[0];
  request.user_agent = fields[1];
  request.extra_ca_pem = fields[2];
  RUVO_TRY_VALUE(stall, number_of<std::chrono::seconds::rep>(fields[3]));
  request.stall_limit = std::chrono::seconds(stall);
  RUVO_TRY_VALUE(proxy, optional_of(fields[4]));
  request.proxy = std::move(proxy);
  request.headers.assign(fields.begin() + 5, fields.end());
  return request;
}

std::vector<std::string> status_fields(const HttpStatus& status) {
  return {std::to_string(status.code), status.reason, optional_field(status.content_length),
          optional_field(status.etag), optional_field(status.last_modified),
          optional_field(status.content_range)};
}

Result<HttpStatus> status_of(std::span<const std::string> fields) {
  if (fields.size() != 6) return failure("a status with the wrong number of fields");
  HttpStatus status;
  RUVO_TRY_VALUE(code, number_of<long>(fields[0]));
  status.code = code;
  status.reason = fields[1];
  // Same order as in status_fields, where these four follow the code and the reason; a swap would
  // still parse, but put values in the wrong members.
  std::optional<std::string>* optionals[] = {&status.content_length, &status.etag,
                                             &status.last_modified, &status.content_range};
  for (std::size_t i = 0; i < std::size(optionals); ++i) {
    RUVO_TRY_VALUE(value, optional_of(fields[2 + i]));
    *optionals[i] = std::move(value);
  }
  return status;
}

}  // namespace ruvo::updates
