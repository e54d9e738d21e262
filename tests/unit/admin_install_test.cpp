// The administrator step's command forms: the words a shell reads from the quoted paths, the
// AppleScript string that carries the macOS command, and the command line root reads back.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "updates/admin_install.h"

// POSIX leaves this declaration to the program; posix_spawn takes it so that the shell inherits
// this process's environment.
extern char** environ;

namespace ruvo::updates {
namespace {

// Paths that mean something to a shell or to an AppleScript string literal.
const std::vector<std::string> hostile_paths = {
    "/Applications/Ruvo.app",
    "/Users/ana/My Apps/Ruvo.app",
    "/tmp/it's here",
    "/tmp/'",
    "/tmp/\"quoted\"",
    "/tmp/back\\slash\\",
    "/tmp/$(touch /tmp/pwned)",
    "/tmp/`id`",
    "/tmp/$HOME ${PATH}",
    "/tmp/a;b&&c||d|e>f<g",
    "/tmp/*?[a]~!#%",
    "/tmp/line\nbreak\rreturn\ttab",
    "/tmp/\x01\x1f\x7f",
    "/tmp/ñandú ✓",
    "-rf",
    "",
};

// The words /bin/sh reads from `command_words`, one per NUL-terminated record.
std::vector<std::string> shell_words(const std::string& command_words) {
  // printf repeats its format for each argument, so every word ends in a NUL, the one byte an
  // argument cannot hold. Spaces and line feeds inside a word therefore stay distinguishable from
  // word boundaries, and an empty word still leaves a record. Since the words follow the format,
  // "-rf" is printed and not read as an option.
  const std::string command = "printf '%s\\0' " + command_words;
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr,
                                  const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end, or read would never report end of file after the
  // shell exits.
  close(out[1]);
  std::string output;
  char buffer[4096];
  // The pipe is emptied before waitpid, because a shell blocked on a full pipe would never exit.
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Thrown only after both pipe ends are closed, so a failed start leaks no descriptor.
  if (spawned != 0) throw std::runtime_error("cannot start /bin/sh");
  waitpid(pid, nullptr, 0);
  std::vector<std::string> words;
  std::size_t start = 0;
  // For the output a, NUL, b, NUL, the words are cut at 0 to 1 and 2 to 3; start is then 4, where
  // no further NUL is found and the loop ends.
  for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(output.substr(start, end - start));
  }
  return words;
}

// Reads an AppleScript string expression of the form the builder writes: string literals with
// \\ and \" escapes and (character id N) terms joined by " & ". Anything else is an error.
std::string read_apple_script_string(std::string_view script) {
  std::string text;
  std::size_t at = 0;
  // Consumes the given text at the current position or throws; the position moves only on a match.
  const auto expect = [&](std::string_view word) {
    if (script.substr(at, word.size()) != word) {
      throw std::runtime_error("expected " + std::string(word) + " at " + std::to_string(at));
    }
    at += word.size();
  };
  // Every term but the first must follow a separator. The terms "a", (character id 10) and "b"
  // joined this way give a, a line feed and b; an empty script gives an empty string.
  for (bool first = true; at < script.size(); first = false) {
    if (!first) expect(" & ");
    if (script[at] == '"') {
      ++at;
      while (at < script.size() && script[at] != '"') {
        // Only the backslash is skipped here; the escaped character itself is appended by the
        // shared line below.
        if (script[at] == '\\') {
          ++at;
          if (at >= script.size() || (script[at] != '\\' && script[at] != '"')) {
            throw std::runtime_error("unknown escape");
          }
        } else if (static_cast<unsigned char>(script[at]) < 0x20 || script[at] == 0x7f) {
          // Control characters have to arrive as (character id N) terms. The cast to unsigned char
          // keeps the UTF-8 bytes of ñ, which are above 0x7f, from comparing as negative numbers
          // and being refused.
          throw std::runtime_error("raw control character in a literal");
        }
        text += script[at++];
      }
      expect("\"");
    } else {
      expect("(character id ");
      const std::size_t close = script.find(')', at);
      text += static_cast<char>(std::stoi(std::string(script.substr(at, close - at))));
      at = close + 1;
    }
  }
  return text;
}

TEST(AdminInstall, a_shell_reads_each_quoted_path_as_one_literal_word) {
  for (const std::string& path : hostile_paths) {
    // Comparing whole lists catches a path that is split or expanded, and requires the empty path
    // to arrive as one empty word instead of vanishing.
    EXPECT_EQ(shell_words(shell_quoted(path)), std::vector<std::string>{path}) << path;
  }
}

TEST(AdminInstall, apple_script_string_reads_back_exactly) {
  for (const std::string& path : hostile_paths) {
    std::string text;
    ASSERT_NO_THROW(text = read_apple_script_string(apple_script_string(path))) << path;
    EXPECT_EQ(text, path);
  }
}

TEST(AdminInstall, apple_script_runs_the_program_with_each_word_as_one_argument) {
  const std::string prefix = "do shell script ";
  const std::string suffix = " with administrator privileges";
  for (const std::string& bundle : hostile_paths) {
    // The package path puts the same hostile text in the middle of a word, after a space, so both
    // the start and the inside of an argument are covered.
    const RootInstallRequest request{bundle, "/private/tmp/x/package " + bundle, "c2ln"};
    const std::string script = root_install_apple_script("/Applications/Ruvo.app/x", request);
    ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(suffix)) << script;
    // Two layers of quoting are undone in turn: the AppleScript expression between prefix and
    // suffix gives the shell command, and the shell then splits that into words. The assertion
    // above guarantees that the lengths can be subtracted. The command is handed to printf as
    // arguments, so the program it names is not started.
    const std::string command = read_apple_script_string(std::string_view(script).substr(
        prefix.size(), script.size() - prefix.size() - suffix.size()));
    EXPECT_EQ(shell_words(command),
              (std::vector<std::string>{"/Applications/Ruvo.app/x",
                                        std::string(install_as_root_flag), bundle,
                                        request.package.string(), "c2ln"}));
  }
}

// What pkexec hands the program comes back as the same request, and nothing else is taken for
// one: root acts only on absolute paths and a signature.
TEST(AdminInstall, root_reads_back_exactly_the_command_line_it_was_given) {
  const RootInstallRequest request{"/opt/My Ruvo", "/tmp/ruvo-update-x/package.tar.gz", "c2ln"};
  const auto command = root_install_command("/usr/bin/pkexec", "/opt/My Ruvo/ruvo_app", request);
  ASSERT_EQ(command.size(), 6u);
  EXPECT_EQ(command[0], "/usr/bin/pkexec");
  EXPECT_EQ(command[1], "/opt/My Ruvo/ruvo_app");
  // Skips pkexec and the program path, which leaves four words: the flag, the bundle, the package
  // and the signature.
  const auto read = read_root_install_arguments(std::span(command).subspan(2));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bundle, request.bundle);
  EXPECT_EQ(read->package, request.package);
  EXPECT_EQ(read->signature, request.signature);

  const std::string flag(install_as_root_flag);
  // Each row breaks one condition: no words, three or five words instead of four, another flag, a
  // relative bundle path, a relative package path, and an empty signature.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {flag, "/opt/ruvo", "/tmp/p"},
      {flag, "/opt/ruvo", "/tmp/p", "c2ln", "more"},
      {"--other", "/opt/ruvo", "/tmp/p", "c2ln"},
      {flag, "opt/ruvo", "/tmp/p", "c2ln"},
      {flag, "/opt/ruvo", "p", "c2ln"},
      {flag, "/opt/ruvo", "/tmp/p", ""},
  };
  for (const auto& arguments : refused) {
    EXPECT_FALSE(read_root_install_arguments(arguments)) << testing::PrintToString(arguments);
  }
}

}  // namespace
}  // namespace ruvo::updates
