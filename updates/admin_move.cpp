/*
 * Has a fixed shell program, run as root, put the new bundle in the installed one's place. On
 * Linux admin_move_command builds the pkexec words and run_admin_move starts them and waits; on
 * macOS admin_move_apple_script returns a script text for the caller to run. In both forms the
 * paths travel as arguments beside the program, so quoting matters only in the AppleScript form,
 * where the command passes through two parsers.
 */
#include "updates/admin_move.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace ruvo::updates {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Starts `argv` without a shell, its input from /dev/null, and returns its exit status, or -1.
int run_and_wait(const std::vector<std::string>& argv) {
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn; the
  // closing null marks the end of the list.
  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first word must be a path. It returns its error
  // number instead of setting errno.
  const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;

  int status = 0;
  // A signal handled in this process can interrupt the wait; trying again keeps the child's status
  // from being lost.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal has no exit status and counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> admin_move_command(const std::filesystem::path& pkexec,
                                            const std::filesystem::path& bundle,
                                            const std::filesystem::path& new_bundle) {
  // The word "sh" after the program fills $0, so that the bundle becomes $1 and the new bundle $2;
  // without it both would shift down by one.
  return {pkexec.string(), "/bin/sh", "-c", std::string(linux_admin_move_program), "sh",
          bundle.string(), new_bundle.string()};
}

Result<> run_admin_move(const std::filesystem::path& pkexec, const std::filesystem::path& bundle,
                        const std::filesystem::path& new_bundle) {
  std::fflush(nullptr);  // the dialog's helper shares our standard error
  if (run_and_wait(admin_move_command(pkexec, bundle, new_bundle)) != 0) {
    return failure(std::string(admin_move_failed_text));
  }
  return success();
}

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += "'\\''";  // close, an escaped quote, open again
    else quoted += c;
  }
  return quoted + "'";
}

std::string apple_script_string(std::string_view text) {
  std::string script;
  bool literal_open = false;
  const auto join = [&script] {
    if (!script.empty()) script += " & ";
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control(byte)) {
      if (literal_open) script += '"';
      literal_open = false;
      join();
      script += "(character id " + std::to_string(byte) + ")";
      continue;
    }
    // Ordinary characters share one literal until a control character ends it, so a line feed
    // between x and y gives "x" & (character id 10) & "y".
    if (!literal_open) {
      join();
      script += '"';
      literal_open = true;
    }
    if (c == '\\' || c == '"') script += '\\';
    script += c;
  }
  if (literal_open) script += '"';
  return script.empty() ? "\"\"" : script;
}

std::string admin_move_apple_script(const std::filesystem::path& bundle,
                                    const std::filesystem::path& new_bundle) {
  // Quoted for the shell first and for AppleScript second, the reverse of the order in which they
  // are read. The line feeds of the program text become (character id 10) in the second pass.
  const std::string command = "/bin/sh -c " + shell_quoted(macos_admin_move_program) + " sh " +
                              shell_quoted(bundle.string()) + " " +
                              shell_quoted(new_bundle.string());
  return "do shell script " + apple_script_string(command) + " with administrator privileges";
}

}  // namespace ruvo::updates
