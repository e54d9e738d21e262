// What the shell and its update helper (lib/ruvo_update_helper) say to each other over the
// helper's standard input and output. The helper does the update client's work that needs
// libcurl, OpenSSL, libsodium and libarchive, so that those libraries never enter the window's
// process: a fault while parsing what the network brings ends the helper, not the window, and
// nothing of them stays in the shell's memory once a check is over.
//
// Every message is a frame: one byte naming its kind, the payload's length as four bytes (most
// significant first) and the payload. The shell sends one request, the helper answers with
// frames of progress and ends with one result; then it exits. The shell reads the helper's
// frames as it would the network's: a short, oversized or unknown frame is a failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updates/http_client.h"

namespace ruvo::updates {

// Changes whenever a frame or a request changes; each side refuses the other's of another.
inline constexpr int update_helper_protocol_version = 3;
// Below the executable's folder. Not beside the executable: the Debian package keeps the
// program's folder for the programs that people and the package manager start.
inline constexpr std::string_view update_helper_path = "lib/ruvo_update_helper";

enum class FrameKind : char {
  request = 'q',  // shell: the operation and its arguments, as fields
  go_on = 'g',    // shell: the entry just reported was taken, write the next
  status = 's',   // helper: the answer's status, as fields, before its first body piece
  body = 'b',     // helper: a piece of the answer's body, as the network delivered it
  entry = 'e',    // helper: an entry of the package was written; waits for go_on
  result = 'r',   // helper: "ok" and the operation's value, or "error" and its text; the last frame
};

// The largest payload either side accepts: far above a body piece or a request with a firm's
// whole CA bundle in it, far below what would hurt to hold.
inline constexpr std::size_t max_frame_payload = 16u << 20;

struct Frame {
  FrameKind kind;
  std::string payload;
};

// Writes the whole frame; fails with the system's text (the other side gone, say).
Result<> write_frame(int fd, FrameKind kind, std::string_view payload);

// The next frame; fails on the end of the stream, a frame cut short, a kind this protocol does
// not have or a payload above max_frame_payload, with a text that says which.
Result<Frame> read_frame(int fd);

// A payload of fields, each any bytes (a path need not be UTF-8, nor a server's reason phrase):
// its length in four bytes, most significant first, and its bytes.
std::string pack_fields(std::span<const std::string> fields);
Result<std::vector<std::string>> unpack_fields(std::string_view payload);

// The fields of a request's operation: the protocol version and the operation's name first.
namespace operation {
inline constexpr std::string_view get = "get";          // the request's fields, proxy decided
inline constexpr std::string_view verify = "verify";    // file, public key, signature
inline constexpr std::string_view extract = "extract";  // package, destination
}  // namespace operation

// A transfer's request with its proxy decided (`request.proxy` set), and a status, as fields.
std::vector<std::string> request_fields(const HttpRequest& request);
Result<HttpRequest> request_of(std::span<const std::string> fields);
std::vector<std::string> status_fields(const HttpStatus& status);
Result<HttpStatus> status_of(std::span<const std::string> fields);

}  // namespace ruvo::updates
