/*
 * Recognises a person's own installation and keeps it one across an update. Recognition needs both
 * the expected place and a marker naming the identifier, so the marker must be written into each
 * new bundle for the next check to succeed. Trouble with the marker or the installer is only
 * reported, never returned to the caller.
 */
#include "updates/personal_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "base/unique_fd.h"
#include "updates/run_program.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

// The marker's text when it is a plain file of this user's own, not a link; empty otherwise.
std::string own_marker_text(const fs::path& marker) {
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a FIFO under this name from hanging the open.
  // The checks then use the descriptor, so they hold for the very file that is read.
  const UniqueFd file(open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != geteuid()) {
    return {};
  }
  std::string text;
  char buffer[256];
  ssize_t length = 0;
  // The size is tested before each read, so the text stays below 1280 bytes.
  while (text.size() < 1024 && (length = read(file.get(), buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(length));
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

bool is_personal_installation(const fs::path& bundle, std::string_view identifier,
                              const fs::path& home) {
  if (home.empty() || identifier.empty()) return false;
  std::error_code error;
  // Compares the files themselves, not their spelling, so a path through a link still matches; a
  // missing folder counts as no match.
  if (!fs::equivalent(bundle, home / ".local" / "lib" / identifier, error) || error) return false;
  return own_marker_text(bundle / personal_install_marker_name) == identifier;
}

void carry_personal_marker(const fs::path& unpacked, std::string_view identifier) {
  const fs::path marker = unpacked / personal_install_marker_name;
  // O_TRUNC clears a marker that came with the package, so no old text is left behind the
  // identifier.
  const UniqueFd file(open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                           0644));
  const std::string text = std::string(identifier) + "\n";
  if (!file || write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::cerr << "[updater] cannot mark " << unpacked.string()
              << " as a person's installation: " << std::strerror(errno) << '\n';
  }
}

void refresh_personal_installation(const fs::path& bundle) {
  const fs::path installer = bundle / "install.sh";
  // Its lines on standard output are for a person at a terminal; its failures go to ours.
  const int status = run_program({"/bin/sh", installer.string()}, OutputTo::nowhere);
  if (status != 0) {
    std::cerr << "[updater] the update is installed, but " << installer.string()
              << " could not write its desktop entry, icons and metainfo again (status "
              << status << ")\n";
  }
}

}  // namespace ruvo::updates
