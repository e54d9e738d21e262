/*
 * Decides whether a folder belongs to this application alone, so that an update may replace it
 * whole. check_own_folder first refuses shared folders by their place, then requires a marker file
 * whose content is the application's identifier; write_bundle_marker writes the file that this
 * check reads. Folders that fail either test get one common text, which says where to install
 * instead.
 */
#include "updates/bundle_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/translation.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

// "/opt/app/" and "/opt/app/x/.." both become "/opt/app", while "/" stays as it is. The
// comparisons below and the marker path rely on this form.
fs::path without_trailing_slash(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// Matched as whole paths, so "/opt" is refused but "/opt/app" is not.
constexpr std::string_view system_folders[] = {
    "/", "/bin", "/sbin", "/lib", "/lib64", "/etc", "/var", "/tmp", "/opt", "/home", "/root",
    "/usr", "/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib64", "/usr/libexec", "/usr/games",
    "/usr/local", "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/usr/share",
    "/usr/local/share", "/usr/local/opt", "/var/tmp", "/srv", "/mnt", "/media", "/run",
    "/Applications", "/Users",
};

// Folders under the home folder that collect programs or files whatever the desktop's language.
constexpr std::string_view home_collections[] = {
    "bin", ".local", ".local/bin", ".local/opt", ".local/share", ".config", "opt",
    "Desktop", "Downloads", "Documents", "Applications",
};

void replace_placeholder(std::string& text, std::string_view placeholder, std::string_view value) {
  // Replaces the first occurrence; a text without the placeholder stays unchanged.
  if (const auto at = text.find(placeholder); at != std::string::npos) {
    text.replace(at, placeholder.size(), value);
  }
}

bool same_folder(const fs::path& left, const fs::path& right) {
  // Equal paths match even when the folder does not exist, where fs::equivalent would report an
  // error.
  if (left == right) return true;
  // The same folder reached through a symbolic link (a home under /var/home, say).
  std::error_code error;
  return fs::equivalent(left, right, error) && !error;
}

}  // namespace

PersonalFolders personal_folders() {
  PersonalFolders folders;
  if (const char* home = g_get_home_dir(); home && *home) folders.home = home;
  for (int kind = 0; kind < G_USER_N_DIRECTORIES; ++kind) {
    const char* folder = g_get_user_special_dir(static_cast<GUserDirectory>(kind));
    if (folder && *folder) folders.special.emplace_back(folder);
  }
  return folders;
}

bool is_shared_folder(const fs::path& folder, const PersonalFolders& personal) {
  const fs::path normal = without_trailing_slash(folder);
  for (const std::string_view shared : system_folders) {
    if (normal == shared) return true;
  }
  std::vector<fs::path> refused;
  // With no home known, the names below would become relative paths such as "bin" and be compared
  // against the working directory.
  if (!personal.home.empty()) {
    const fs::path home = without_trailing_slash(personal.home);
    refused.push_back(home);
    for (const std::string_view name : home_collections) refused.push_back(home / name);
  }
  for (const fs::path& special : personal.special) refused.push_back(without_trailing_slash(special));
  for (const fs::path& personal_folder : refused) {
    if (same_folder(normal, personal_folder)) return true;
  }
  return false;
}

bool is_shared_folder(const fs::path& folder) {
  return is_shared_folder(folder, personal_folders());
}

std::string not_own_folder_text(const fs::path& bundle, std::string_view identifier,
                                const PersonalFolders& personal) {
  // "~" stands in for an unknown home so that the text still names a usable place. With home
  // /home/u and identifier app it names /home/u/.local/lib/app.
  const fs::path home = personal.home.empty() ? fs::path("~") : personal.home;
  std::string text = tr(
      "The update cannot be installed: the program is not installed in a folder of its own, and "
      "its folder {folder} is not replaced, since it may hold other files. Install the program "
      "with the install.sh of its release package, which puts it into {install folder}, and "
      "start it from there.");
  // Translations keep the placeholders, wherever their sentences put them.
  replace_placeholder(text, "{folder}", bundle.string());
  replace_placeholder(text, "{install folder}", (home / ".local" / "lib" / identifier).string());
  return text;
}

Result<> check_own_folder(const fs::path& installed, std::string_view identifier,
                          const PersonalFolders& personal) {
  const fs::path bundle = without_trailing_slash(installed);
  // Comes before the marker is read, so that a marker lying in a shared folder cannot make that
  // folder replaceable.
  if (is_shared_folder(bundle, personal)) return failure(not_own_folder_text(bundle, identifier, personal));
  struct stat folder {};
  // A folder that cannot be read gets its own message, since advice to install elsewhere would not
  // explain it.
  if (stat(bundle.c_str(), &folder) != 0) {
    return failure("cannot read the installed bundle " + bundle.string() + ": " +
                   std::strerror(errno));
  }

  // The marker must be a plain file in the folder itself, not a link to one elsewhere.
  const fs::path marker = bundle / bundle_marker_name;
  // O_NOFOLLOW makes the open fail when the marker is a link. A missing marker fails here too, and
  // either way the folder is refused.
  const int descriptor = open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return failure(not_own_folder_text(bundle, identifier, personal));
  std::string content;
  char buffer[512];
  ssize_t length = 0;
  // Stops once 1024 bytes or more are held, so a huge file is not read to its end. A read error
  // ends the loop as the end of the file does; what was read must still equal the identifier.
  while (content.size() < 1024 && (length = read(descriptor, buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<std::size_t>(length));
  }
  close(descriptor);
  // Drops the line feed that write_bundle_marker adds, and a carriage return from an edited file;
  // other extra characters, spaces included, make the comparison fail.
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
    content.pop_back();
  }
  if (content != identifier) return failure(not_own_folder_text(bundle, identifier, personal));
  return success();
}

Result<> write_bundle_marker(const fs::path& bundle, std::string_view identifier) {
  const fs::path marker = bundle / bundle_marker_name;
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << identifier << '\n';
  // Closing flushes the buffered text, so a write that fails only then, on a full disk for
  // example, still shows in the stream's state below.
  out.close();
  if (!out) return failure("cannot write " + marker.string() + ": " + std::strerror(errno));
  return success();
}

}  // namespace ruvo::updates
