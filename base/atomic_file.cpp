/*
 * Writes a hidden temporary file beside the target, then renames it over the target; each failure
 * after its creation removes it and returns the system's error text.
 */
#include "base/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace ruvo {
namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

Result<> write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path folder = path.parent_path();
  // The same folder means the same file system, which rename needs to replace the target in one
  // step.
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return failure("cannot write in " + folder.string() + ": " + errno_text());
  const auto give_up = [&](const std::string& what) {
    // Saved first, since close and unlink may overwrite errno.
    const std::string text_of_error = errno_text();
    ::close(fd);
    ::unlink(temporary.c_str());
    return failure("cannot " + what + " " + path.string() + ": " + text_of_error);
  };
  std::size_t written = 0;
  // A write may take only part of the text, so the loop continues from the count so far; empty
  // text skips it.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return give_up("write");
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with access for its owner only.
  if (::fchmod(fd, 0644) != 0) return give_up("set the permissions of");
  // The data reaches the disk before the name does.
  if (::fsync(fd) != 0) return give_up("write");
  if (::close(fd) != 0) {
    const std::string text_of_error = errno_text();
    ::unlink(temporary.c_str());
    return failure("cannot write " + path.string() + ": " + text_of_error);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string text_of_error = errno_text();
    ::unlink(temporary.c_str());
    return failure("cannot write " + path.string() + ": " + text_of_error);
  }
  return success();
}

}  // namespace ruvo
