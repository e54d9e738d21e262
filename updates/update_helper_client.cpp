#include "updates/update_helper_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/current_executable.h"
#include "base/unique_fd.h"
#include "updates/desktop_proxy.h"
#include "updates/http_client.h"
#include "updates/minisign.h"
#include "updates/package_extract.h"
#include "updates/update_helper_protocol.h"

extern char** environ;

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

using Fields = std::vector<std::string>;

// The helper's file, held open from the moment it was chosen; or why there is none.
struct HelperFile {
  UniqueFd descriptor;
  std::string path;
  std::string error;
};

std::mutex helper_mutex;
std::shared_ptr<const HelperFile> chosen_helper;

// The helper runs with the program's rights. As root (the administrator's installation step) it
// must be as safe from change as the executable itself: root's and no one else's to write.
Result<> check_helper_owner(const std::string& path, const struct stat& helper) {
  if (!S_ISREG(helper.st_mode)) return failure(path + " is not a regular file");
  if (geteuid() != 0) return success();
  if (helper.st_uid != 0 || (helper.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return failure(path + " may be changed by others than root");
  }
  return success();
}

std::shared_ptr<const HelperFile> open_helper_file(const fs::path& path) {
  auto helper = std::make_shared<HelperFile>();
  helper->path = path.string();
  UniqueFd descriptor(::open(helper->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!descriptor) {
    helper->error = "cannot open the update helper " + helper->path + ": " + std::strerror(errno);
    return helper;
  }
  struct stat status {};
  Result<> owner = fstat(descriptor.get(), &status) == 0
                       ? check_helper_owner(helper->path, status)
                       : failure(helper->path + ": " + std::strerror(errno));
  if (!owner) {
    helper->error = "the update helper is refused: " + owner.error();
    return helper;
  }
  helper->descriptor = std::move(descriptor);
  return helper;
}

std::shared_ptr<const HelperFile> installed_helper() {
  auto executable = current_executable();
  if (!executable) {
    auto helper = std::make_shared<HelperFile>();
    helper->error = "the update helper cannot be found: " + executable.error();
    return helper;
  }
  return open_helper_file(executable.value().parent_path() / update_helper_path);
}

std::shared_ptr<const HelperFile> helper_file() {
  std::lock_guard lock(helper_mutex);
  if (!chosen_helper) chosen_helper = installed_helper();
  return chosen_helper;
}

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "it was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
  return "it ended";
}

// One run of the helper: started with the request, read frame by frame, and ended (killed when
// it has not finished) and reaped when the run goes, on every path.
class HelperRun {
 public:
  static Result<HelperRun> start(const HelperFile& helper, std::string_view operation,
                                 Fields arguments);
  HelperRun(HelperRun&& other) noexcept
      : path_(std::move(other.path_)),
        pid_(std::exchange(other.pid_, -1)),
        channel_(std::move(other.channel_)) {}
  HelperRun& operator=(HelperRun&&) = delete;
  ~HelperRun() { end(); }

  // The next frame; a failure with a text that says what went wrong when the helper ended
  // without its result or sent what this protocol does not allow.
  Result<Frame> next();
  Result<> go_on() { return write_frame(channel_.get(), FrameKind::go_on, ""); }
  // The value of the result frame, or the helper's failure.
  Result<Fields> value_of(const Frame& result);
  Error malformed(std::string_view what) const {
    return failure("the update helper " + path_ + " sent a malformed answer: " + std::string(what));
  }

 private:
  HelperRun(std::string path, pid_t pid, UniqueFd channel)
      : path_(std::move(path)), pid_(pid), channel_(std::move(channel)) {}
  int wait_for_end();
  void end();

  std::string path_;
  pid_t pid_ = -1;
  UniqueFd channel_;
};

Result<HelperRun> HelperRun::start(const HelperFile& helper, std::string_view operation,
                                   Fields arguments) {
  if (!helper.descriptor) return failure(helper.error);
  // One socket both ways: writing to it never raises SIGPIPE in the shell (update_helper_protocol.cpp
  // sends without it), whatever the helper did.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return failure("cannot start the update helper: " + std::string(std::strerror(errno)));
  }
  UniqueFd ours(ends[0]), theirs(ends[1]);

  // The file opened when the helper was chosen, as descriptor 3 of the new process, which
  // starts it by that name; the socket becomes its standard input and output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, helper.descriptor.get(), 3);
  // A worker's blocked signals and an ignored SIGPIPE are not the helper's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char name[] = "ruvo_update_helper";
  char* argv[] = {name, nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, "/proc/self/fd/3", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    return failure("cannot start the update helper " + helper.path + ": " + std::strerror(spawned));
  }
  HelperRun run(helper.path, pid, std::move(ours));

  Fields request = {std::to_string(update_helper_protocol_version), std::string(operation)};
  request.insert(request.end(), std::make_move_iterator(arguments.begin()),
                 std::make_move_iterator(arguments.end()));
  // A helper that ended before it read its request says why when its frames are read.
  (void)write_frame(run.channel_.get(), FrameKind::request, pack_fields(request));
  return run;
}

Result<Frame> HelperRun::next() {
  auto frame = read_frame(channel_.get());
  if (frame) return frame;
  if (frame.error() != "the end of the stream") return malformed(frame.error());
  return failure("the update helper " + path_ + " ended without an answer: " +
                 how_it_ended(wait_for_end()));
}

Result<Fields> HelperRun::value_of(const Frame& result) {
  auto fields = unpack_fields(result.payload);
  if (!fields) return malformed(fields.error());
  if (fields->size() == 2 && fields->front() == "error") return failure(fields->back());
  if (fields->empty() || fields->front() != "ok") return malformed("a result that is neither");
  fields->erase(fields->begin());
  return std::move(fields).value();
}

// The helper's exit status once it has closed its output: it is on its way out, but one that
// lingers is not waited for long.
int HelperRun::wait_for_end() {
  int status = 0;
  for (int tries = 0; tries < 200; ++tries) {
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      return status;
    }
    if (ended < 0 && errno != EINTR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

void HelperRun::end() {
  if (pid_ < 0) return;
  // The helper is ours until it is reaped, so the pid cannot name another process.
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

using OnProgress = std::function<Result<>(HelperRun&, const Frame&)>;

// Runs the operation in a helper, handing every frame before the result to `on_progress`; its
// failure ends the helper and is the operation's.
Result<Fields> run_in_helper(std::string_view operation, Fields arguments,
                             const OnProgress& on_progress) {
  const auto helper = helper_file();
  RUVO_TRY_VALUE(run, HelperRun::start(*helper, operation, std::move(arguments)));
  for (;;) {
    RUVO_TRY_VALUE(frame, run.next());
    if (frame.kind == FrameKind::result) return run.value_of(frame);
    RUVO_TRY(on_progress(run, frame));
  }
}

}  // namespace

void open_update_helper() { (void)helper_file(); }

void open_update_helper(const fs::path& helper) {
  auto opened = open_helper_file(helper);
  std::lock_guard lock(helper_mutex);
  chosen_helper = std::move(opened);
}

// The update client's functions for a program that runs them in the helper.

Result<HttpStatus> http_get(const HttpRequest& request, const BodyChunk& on_body) {
  // The proxy is decided here, from the desktop's settings as the shell sees them.
  HttpRequest decided = request;
  if (!decided.proxy) {
    RUVO_TRY_VALUE(proxy, desktop_proxy_for(request.url));
    decided.proxy = std::move(proxy);
  }
  std::optional<HttpStatus> status;
  auto value = run_in_helper(
      operation::get, request_fields(decided),
      [&](HelperRun& run, const Frame& frame) -> Result<> {
        if (frame.kind == FrameKind::status && !status) {
          auto fields = unpack_fields(frame.payload);
          if (!fields) return run.malformed(fields.error());
          auto read = status_of(fields.value());
          if (!read) return run.malformed(read.error());
          status = std::move(read).value();
          return success();
        }
        if (frame.kind != FrameKind::body || !status) return run.malformed("a frame out of place");
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.payload.data());
        try {
          return on_body(*status, {bytes, frame.payload.size()});
        } catch (...) {
          return failure("the answer of " + request.url + " could not be stored");
        }
      });
  if (!value) return std::move(value).take_error();
  auto answer = status_of(value.value());
  if (!answer) return failure("the update helper sent a malformed answer: " + answer.error());
  return answer;
}

// The helper takes the package's digest from the file itself when it checks the signature, so
// the shell keeps no hash of its own (and needs no libsodium).
PackageHasher::PackageHasher() : state_{} {}
void PackageHasher::update(std::span<const std::uint8_t>) {}
PackageDigest PackageHasher::finish() { return {}; }

Result<> verify_minisign_file(const fs::path& file, const PackageDigest&,
                              std::string_view public_key, std::string_view signature) {
  const auto no_progress = [](HelperRun& run, const Frame&) -> Result<> {
    return run.malformed("a frame out of place");
  };
  auto value = run_in_helper(operation::verify,
                             {file.string(), std::string(public_key), std::string(signature)},
                             no_progress);
  if (!value) return std::move(value).take_error();
  return success();
}

Result<> extract_package(const fs::path& package, const fs::path& destination,
                         const EntryWritten& entry_written) {
  auto value = run_in_helper(operation::extract, {package.string(), destination.string()},
                             [&](HelperRun& run, const Frame& frame) -> Result<> {
                               if (frame.kind != FrameKind::entry) {
                                 return run.malformed("a frame out of place");
                               }
                               if (entry_written) entry_written();
                               return run.go_on();
                             });
  if (!value) return std::move(value).take_error();
  return success();
}

}  // namespace ruvo::updates
