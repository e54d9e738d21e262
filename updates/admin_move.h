// The administrator step of an installation: when the installed bundle lies where this user may
// not change it, a fixed shell program run with administrator rights puts the new bundle in
// place. On Linux pkexec runs it (the system's authentication dialog asks for a password); on
// macOS an AppleScript "do shell script ... with administrator privileges" does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

inline constexpr std::string_view admin_move_failed_text = "Failed to move the new app into place";

// Both programs take the installed bundle as $1 and the new bundle's directory as $2, never as
// part of the program text. They set the installed bundle aside beside itself, move the new one
// in (across file systems if need be), give it the installed bundle's owner, and remove the old
// one only once the new one is in place; if that move fails, the old one is put back.
inline constexpr std::string_view linux_admin_move_program = R"sh(bundle=$1 new=$2
staging=$(mktemp -d "$bundle.update-XXXXXX") || exit 1
if ! { mv -f -- "$new" "$staging/new" &&
       chown -R -h --reference="$bundle" -- "$staging/new" &&
       mv -T -- "$bundle" "$staging/old"; }; then
  rm -rf -- "$staging"
  exit 1
fi
if mv -T -- "$staging/new" "$bundle"; then
  rm -rf -- "$staging"
  touch -c -- "$bundle"
  exit 0
fi
mv -T -- "$staging/old" "$bundle" && rm -rf -- "$staging"
exit 1
)sh";

inline constexpr std::string_view macos_admin_move_program = R"sh(bundle=$1 new=$2
staging=$(mktemp -d "$bundle.update-XXXXXX") || exit 1
if ! { mv -f -- "$new" "$staging/new" &&
       chown -R -h "$(stat -f '%u:%g' "$bundle")" "$staging/new" &&
       mv -- "$bundle" "$staging/old"; }; then
  rm -rf -- "$staging"
  exit 1
fi
if mv -- "$staging/new" "$bundle"; then
  rm -rf -- "$staging"
  touch -c -- "$bundle"
  exit 0
fi
mv -- "$staging/old" "$bundle" && rm -rf -- "$staging"
exit 1
)sh";

// pkexec /bin/sh -c <program> sh <bundle> <new bundle>: no shell ever reads either path as code.
std::vector<std::string> admin_move_command(const std::filesystem::path& pkexec,
                                            const std::filesystem::path& bundle,
                                            const std::filesystem::path& new_bundle);

// Runs the command and waits for it. Any failure, a cancelled or refused authentication
// included, gives admin_move_failed_text.
Result<> run_admin_move(const std::filesystem::path& pkexec, const std::filesystem::path& bundle,
                        const std::filesystem::path& new_bundle);

// `text` as one shell word in single quotes, whatever characters it holds.
std::string shell_quoted(std::string_view text);

// `text` as an AppleScript string expression: quoted literals with \ and " escaped, and every
// control character as (character id N), so that the script reads back exactly `text`.
std::string apple_script_string(std::string_view text);

// The macOS form: an AppleScript that runs macos_admin_move_program with administrator
// privileges, the two paths as single literal shell arguments.
std::string admin_move_apple_script(const std::filesystem::path& bundle,
                                    const std::filesystem::path& new_bundle);

}  // namespace ruvo::updates
