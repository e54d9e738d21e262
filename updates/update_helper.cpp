// The update helper, lib/ruvo_update_helper in the bundle: the shell starts it for one transfer,
// signature check or unpacking (update_helper_protocol.h), it answers over its standard output
// and exits. It links libcurl, OpenSSL, libsodium and libarchive; the shell links none of them.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "updates/http_client.h"
#include "updates/minisign.h"
#include "updates/package_extract.h"
#include "updates/update_helper_protocol.h"

namespace ruvo::updates {
namespace {

constexpr int from_shell = STDIN_FILENO;

using Fields = std::vector<std::string>;

#ifdef RUVO_UPDATE_HELPER_CRASH_SEAM
// A test build's helper dies at the step that RUVO_TEST_HELPER_CRASH names, as a fault in one
// of its libraries would end it: "manifest" or "package" once a transfer's first piece went
// out, "verify" as a signature check starts, "entry" once the first entry was written.
void crash_at(std::string_view step) {
  const char* at = std::getenv("RUVO_TEST_HELPER_CRASH");
  if (!at || step != at) return;
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // Past a sanitizer's handler, which would turn the signal into an exit status.
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
}
#else
void crash_at(std::string_view) {}
#endif

bool fetches_a_package(const HttpRequest& request) {
  return std::ranges::find(request.headers, "Accept: application/octet-stream") !=
         request.headers.end();
}

Result<Fields> transfer(int to_shell, std::span<const std::string> arguments) {
  RUVO_TRY_VALUE(request, request_of(arguments));
  const std::string_view piece_step = fetches_a_package(request) ? "package" : "manifest";
  bool status_sent = false;
  auto answer = http_get(request, [&](const HttpStatus& status,
                                      std::span<const std::uint8_t> piece) -> Result<> {
    if (!status_sent) {
      RUVO_TRY(write_frame(to_shell, FrameKind::status, pack_fields(status_fields(status))));
      status_sent = true;
    }
    RUVO_TRY(write_frame(to_shell, FrameKind::body,
                         {reinterpret_cast<const char*>(piece.data()), piece.size()}));
    crash_at(piece_step);
    return success();
  });
  if (!answer) return std::move(answer).take_error();
  return status_fields(answer.value());
}

// The digest is taken here, from the file as it is now: the shell hashes nothing.
Result<PackageDigest> digest_of(const std::string& file) {
  const UniqueFd package(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!package) return failure("cannot open the package " + file + ": " + std::strerror(errno));
  PackageHasher hasher;
  std::vector<std::uint8_t> piece(1 << 20);
  for (;;) {
    const ssize_t length = ::read(package.get(), piece.data(), piece.size());
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return failure("cannot read the package " + file + ": " + std::strerror(errno));
    if (length == 0) break;
    hasher.update({piece.data(), static_cast<std::size_t>(length)});
  }
  return hasher.finish();
}

Result<Fields> verify(std::span<const std::string> arguments) {
  if (arguments.size() != 3) return failure("a signature check with the wrong arguments");
  crash_at("verify");
  RUVO_TRY_VALUE(digest, digest_of(arguments[0]));
  RUVO_TRY(verify_minisign_file(arguments[0], digest, arguments[1], arguments[2]));
  return Fields{};
}

Result<Fields> extract(int to_shell, std::span<const std::string> arguments) {
  if (arguments.size() != 2) return failure("an unpacking with the wrong arguments");
  RUVO_TRY(extract_package(arguments[0], arguments[1], [to_shell] {
    // The shell takes each entry before the next is written, as it would in its own process;
    // a shell that no longer answers has given the unpacking up.
    auto told = write_frame(to_shell, FrameKind::entry, "");
    auto answer = told ? read_frame(from_shell) : Result<Frame>(std::move(told).take_error());
    if (!answer || answer->kind != FrameKind::go_on) _exit(EXIT_FAILURE);
    crash_at("entry");
  }));
  return Fields{};
}

Result<Fields> run(int to_shell) {
  auto request = read_frame(from_shell);
  if (!request) return failure("the update helper got no request: " + request.error());
  if (request->kind != FrameKind::request) return failure("the update helper got no request");
  RUVO_TRY_VALUE(fields, unpack_fields(request->payload));
  const std::string ours = std::to_string(update_helper_protocol_version);
  if (fields.size() < 2 || fields[0] != ours) {
    return failure("the update helper belongs to another version of the program: it speaks "
                   "protocol " + ours + ", the program " + (fields.empty() ? "none" : fields[0]));
  }
  const std::span<const std::string> arguments = std::span(fields).subspan(2);
  if (fields[1] == operation::get) return transfer(to_shell, arguments);
  if (fields[1] == operation::verify) return verify(arguments);
  if (fields[1] == operation::extract) return extract(to_shell, arguments);
  return failure("the update helper has no operation " + fields[1]);
}

}  // namespace
}  // namespace ruvo::updates

int main() {
  using namespace ruvo::updates;
  // Ends with the shell that started it, whatever it was doing.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Started through a descriptor, it would otherwise be listed as "3".
  prctl(PR_SET_NAME, "ruvo_update_hel");
  // The frames get a descriptor of their own, and the standard output goes where the standard
  // error goes, so that nothing a library prints can pass for a frame.
  const ruvo::UniqueFd to_shell(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!to_shell || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return EXIT_FAILURE;

  auto done = run(to_shell.get());
  Fields result = done ? Fields{"ok"} : Fields{"error", done.error()};
  if (done) result.insert(result.end(), done->begin(), done->end());
  return write_frame(to_shell.get(), FrameKind::result, pack_fields(result)) ? EXIT_SUCCESS
                                                                             : EXIT_FAILURE;
}
