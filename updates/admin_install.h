// The administrator step of an installation. When the installed bundle lies where this user may
// not change it, the installed program itself, run as root (pkexec on Linux, where the system's
// authentication dialog asks for a password), installs the downloaded package. Root trusts only
// what it checks itself: it copies the package out of the user's folder, verifies the copy's
// signature with the key compiled into it, and unpacks and swaps in a working folder of its own
// beside the bundle, so no process of the user can change the files between check and use.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updates/bundle_install.h"

namespace ruvo::updates {

inline constexpr std::string_view admin_move_failed_text = "Failed to move the new app into place";

// The program's command line for the administrator step:
// <program> --install-update-as-root <bundle> <package file> <signature (base64)>.
inline constexpr std::string_view install_as_root_flag = "--install-update-as-root";

struct RootInstallRequest {
  std::filesystem::path bundle;
  std::filesystem::path package;
  std::string signature;  // base64 of the minisign signature file
};

// The words after the program's name, when they are such a command line with absolute paths.
std::optional<RootInstallRequest> read_root_install_arguments(
    std::span<const std::string> arguments);

// pkexec <program> --install-update-as-root ...: no shell ever reads a path as code.
std::vector<std::string> root_install_command(const std::filesystem::path& pkexec,
                                              const std::filesystem::path& program,
                                              const RootInstallRequest& request);

// The user's side: asks for the administrator's password and waits for the step. Only a program
// that no one but root may change is run as root. Any failure, a cancelled or refused
// authentication included, gives admin_move_failed_text.
Result<> run_root_install(const std::filesystem::path& pkexec, const std::filesystem::path& program,
                          const RootInstallRequest& request);

struct RootInstallOptions {
  // The folder that holds the running program: the only bundle this step replaces.
  std::filesystem::path own_bundle;
  std::string public_key;  // base64 of the minisign public key file
  InstallerOptions installer;
};

// Root's side: checks that the bundle is its own, copies the package into a new working folder
// beside the bundle while taking its digest, verifies the copy's signature, and installs it.
Result<> install_as_root(const RootInstallRequest& request, const RootInstallOptions& options);

// The program's entry for the administrator step: the bundle is the folder of this executable
// and the key the one the build was configured with. Returns the process's exit status.
int install_as_root_main(std::span<const std::string> arguments);

// `text` as one shell word in single quotes, whatever characters it holds.
std::string shell_quoted(std::string_view text);

// `text` as an AppleScript string expression: quoted literals with \ and " escaped, and every
// control character as (character id N), so that the script reads back exactly `text`.
std::string apple_script_string(std::string_view text);

// The macOS form of the step: an AppleScript that runs the program's command line with
// administrator privileges, each word a single literal shell argument.
std::string root_install_apple_script(const std::filesystem::path& program,
                                      const RootInstallRequest& request);

}  // namespace ruvo::updates
