/*
 * Installs an update with root's rights through two processes that share one command line. The
 * user's process checks that only root may change the program and has pkexec start it; on macOS
 * the same words go into an AppleScript instead. The root process reads the words back, takes its
 * own bundle and key from itself rather than from them, and then must copy, verify and install in
 * that order.
 */
#include "updates/admin_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/current_executable.h"
#include "base/root_owned.h"
#include "base/unique_fd.h"
#include "config/build_settings.h"
#include "platform/bundle_programs.h"
#include "updates/bundle_path.h"
#include "updates/minisign.h"
#include "updates/package_file.h"
#include "updates/run_program.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The program and every folder from it up to the root, as sudo checks its own files: a user who
// may change any of them could put another program in its place between the check and pkexec's
// start, and the administrator would then authorise the user's program.
Result<> check_root_program(const fs::path& program) {
  // The message opens with the same text as a failed run and adds the check's reason.
  if (auto checked = check_only_root_may_change(program); !checked) {
    return failure(std::string(admin_move_failed_text) + ": " + checked.error());
  }
  return success();
}

// Compares the folders themselves, not their spelling, so a symbolic link to the bundle matches. A
// path that cannot be read gives false, which makes install_as_root refuse.
bool same_folder(const fs::path& left, const fs::path& right) {
  std::error_code error;
  return fs::equivalent(left, right, error) && !error;
}

}  // namespace

std::optional<RootInstallRequest> read_root_install_arguments(
    std::span<const std::string> arguments) {
  if (arguments.size() != 4 || arguments[0] != install_as_root_flag) return std::nullopt;
  RootInstallRequest request{arguments[1], arguments[2], arguments[3]};
  // A relative path would depend on the root process's working directory, which need not be the
  // user's. The signature only has to be present here; install_as_root checks it.
  if (!request.bundle.is_absolute() || !request.package.is_absolute() ||
      request.signature.empty()) {
    return std::nullopt;
  }
  return request;
}

std::vector<std::string> root_install_command(const fs::path& pkexec, const fs::path& program,
                                              const RootInstallRequest& request) {
  // The order must match read_root_install_arguments, which gets the four words after the program:
  // flag, bundle, package, signature.
  return {pkexec.string(),         program.string(),         std::string(install_as_root_flag),
          request.bundle.string(), request.package.string(), request.signature};
}

Result<> run_root_install(const fs::path& pkexec, const fs::path& program,
                          const RootInstallRequest& request) {
  // A program that this user could change would run the user's code as root.
  RUVO_TRY(check_root_program(program));
  // The root process ends with 1 or 2 on failure and prints its reason to standard error; here
  // every non-zero status becomes the same text.
  if (run_program(root_install_command(pkexec, program, request)) != 0) {
    return failure(std::string(admin_move_failed_text));
  }
  return success();
}

Result<> install_as_root(const RootInstallRequest& request, const RootInstallOptions& options) {
  // The bundle in the request is just a command-line word; without this check root would replace
  // whatever folder the caller named.
  if (!same_folder(request.bundle, options.own_bundle)) {
    return failure("only the program's own folder " + options.own_bundle.string() +
                   " is installed from here, not " + request.bundle.string());
  }
  RUVO_TRY_VALUE(installation, Installation::begin(request.bundle, options.installer));
  // For root, begin sets this when it had to fall back to the temporary folder. Going on would
  // make install() start the administrator step again from inside itself.
  if (installation.needs_administrator()) {
    return failure("cannot create a working folder beside " + request.bundle.string());
  }
  const auto step = [&options](std::string_view name) {
    if (options.installer.on_step) options.installer.on_step(name);
  };

  RUVO_TRY_VALUE(digest, copy_package(request.package, installation.package_file()));
  step("copied");
  // Must come before install(), which on this path unpacks the package without looking at the
  // signature.
  auto verified = verify_minisign_file(installation.package_file(), digest, options.public_key,
                                       request.signature);
  if (!verified) return verified;
  step("verified");
  return installation.install(request.signature);
}

int install_as_root_main(std::span<const std::string> arguments) {
  const auto request = read_root_install_arguments(arguments);
  if (!request) {
    std::cerr << "usage: " << shell_file_name << ' ' << install_as_root_flag
              << " BUNDLE PACKAGE SIGNATURE (absolute paths)\n";
    return 2;
  }
  // A lambda, so that the RUVO_TRY macros can return an error early while the function itself
  // returns an exit status: 0 installed, 1 failed, 2 wrong arguments.
  const auto installed = [&request]() -> Result<> {
    RUVO_TRY_VALUE(executable, current_executable());
    RUVO_TRY_VALUE(bundle, installed_bundle_path(executable));
    RootInstallOptions options;
    options.own_bundle = std::move(bundle);
    options.public_key = std::string(build::UPDATE_PUBLIC_KEY);
    return install_as_root(*request, options);
  }();
  if (!installed) std::cerr << installed.error() << '\n';
  return installed ? 0 : 1;
}

// Inside single quotes the shell gives no character but the quote itself a meaning, so only that
// one is replaced: it's becomes 'it'\''s'. Empty text gives '', which still counts as a word.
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
    // A control character cannot stay in the literal, so an open one is closed first: a, tab, b
    // gives "a" & (character id 9) & "b". Bytes from 0x80 up are not control characters here, so
    // UTF-8 sequences stay whole.
    if (is_control(byte)) {
      if (literal_open) script += '"';
      literal_open = false;
      join();
      script += "(character id " + std::to_string(byte) + ")";
      continue;
    }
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

std::string root_install_apple_script(const fs::path& program, const RootInstallRequest& request) {
  // The command line without pkexec: the dialog comes from AppleScript.
  const auto words = root_install_command({}, program, request);
  std::string command;
  // Skips the first word, the empty pkexec path; quoted as '' it would be the command that the
  // shell tries to run.
  for (auto word = words.begin() + 1; word != words.end(); ++word) {
    if (!command.empty()) command += ' ';
    command += shell_quoted(*word);
  }
  return "do shell script " + apple_script_string(command) + " with administrator privileges";
}

}  // namespace ruvo::updates
