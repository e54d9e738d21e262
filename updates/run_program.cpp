/*
 * Runs other programs through `posix_spawn` and waits for them to end. Both public functions go
 * through `start`, which builds the argument and environment arrays and redirects the standard
 * streams, and then through `wait_for`, which collects the exit status. One gives back the status
 * alone; the other reads standard output through a pipe until it ends, and only then waits.
 */
#include "updates/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/unique_fd.h"

extern char** environ;

namespace ruvo::updates {
namespace {

// Ours, with `added` replacing any variable of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
  std::vector<std::string> result;
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view entry(*variable);
    const bool replaced = std::ranges::any_of(added, [entry](const std::string& name_value) {
      // The name is compared with its '=' included, so that an added "PATH=..." replaces
      // "PATH=/bin" but leaves "PATHS=x" alone.
      const auto name = name_value.substr(0, name_value.find('=') + 1);
      return entry.starts_with(name);
    });
    if (!replaced) result.emplace_back(entry);
  }
  result.insert(result.end(), added.begin(), added.end());
  return result;
}

// The pointers refer into `words`, which must stay alive and unchanged while they are in use. The
// null at the end is how the spawned program finds the end of the list.
std::vector<char*> pointers_to(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const auto& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal has no exit status, so it gives -1, the same as a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program with its standard output on `output` and its standard error on `errors`
// (ours when -1); its pid, or nothing.
std::optional<pid_t> start(const std::vector<std::string>& argv, int output, int errors,
                           const std::vector<std::string>& environment) {
  if (argv.empty()) return std::nullopt;
  auto arguments = pointers_to(argv);
  const auto variables = environment_with(environment);
  auto variable_pointers = pointers_to(variables);

  std::fflush(nullptr);  // the program shares our standard error
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copy made by dup2 does not carry close-on-exec, so the program keeps its standard output
  // while the original descriptor closes when it starts.
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // `posix_spawn` returns its error number directly, so zero is the success value.
  if (spawned != 0) return std::nullopt;
  return pid;
}

}  // namespace

int run_program(const std::vector<std::string>& argv, OutputTo output,
                const std::vector<std::string>& environment) {
  UniqueFd null;
  if (output != OutputTo::ours) {
    null = UniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null) return -1;
  }
  // -1 tells `start` to leave a stream as it is. With `nowhere`, standard output gets the null
  // device and standard error still gets -1.
  const int null_or_ours = null ? null.get() : -1;
  const auto pid = start(argv, null_or_ours,
                         output == OutputTo::silenced ? null_or_ours : -1, environment);
  return pid ? wait_for(*pid) : -1;
}

Result<std::string> program_output(const std::vector<std::string>& argv) {
  int ends[2];
  // Close-on-exec on both ends keeps the program from holding stray copies of the pipe; the one it
  // needs is made in `start`.
  if (pipe2(ends, O_CLOEXEC) != 0) return failure(std::string("no pipe: ") + std::strerror(errno));
  UniqueFd read_end(ends[0]);
  auto pid = [&] {
    const UniqueFd write_end(ends[1]);  // closed here, so that the read below sees the end
    return start(argv, write_end.get(), -1, {});
  }();
  if (!pid) return failure("cannot start " + argv.front());
  std::string output;
  char buffer[4096];
  for (;;) {
    // Zero means that no process holds the write end any more, so a child of the program that
    // inherited its output also keeps this loop waiting.
    const ssize_t length = read(read_end.get(), buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    output.append(buffer, static_cast<std::size_t>(length));
  }
  // Waiting comes after reading: a program that fills the pipe blocks until someone empties it,
  // and would not exit if we waited first.
  const int status = wait_for(*pid);
  if (status != 0) {
    return failure(argv.front() + " failed (" +
                   (status < 0 ? std::string("it did not exit") : "exit status " + std::to_string(status)) +
                   ")");
  }
  return output;
}

}  // namespace ruvo::updates
