/*
 * Writes a package to a new file and hashes it on the way, so the digest is ready once the file is
 * complete. A PackageFile owns its file on disk: create it, append the pieces in order, finish,
 * then keep; while kept_ is unset the destructor deletes the file. copy_package runs this sequence
 * over an existing file.
 */
#include "updates/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ruvo::updates {
namespace {

std::string system_failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

Result<PackageFile> PackageFile::create(const std::filesystem::path& path) {
  // O_EXCL makes an existing path, even a symbolic link, an error, so the destructor's unlink
  // concerns a file that was created here.
  UniqueFd descriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!descriptor) return failure(system_failure("cannot create the package file", path, errno));
  return PackageFile(path, std::move(descriptor));
}

// The source is marked as kept, or its destructor would delete the file that the new object now
// owns.
PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::move(other.descriptor_)),
      hasher_(other.hasher_),
      kept_(std::exchange(other.kept_, true)) {}

PackageFile::~PackageFile() {
  if (!kept_) unlink(path_.c_str());
}

Result<> PackageFile::append(std::span<const std::uint8_t> piece) {
  // The piece is hashed whole before it is written, so after a failed write the hash is ahead of
  // the file and appending cannot be resumed.
  hasher_.update(piece);
  while (!piece.empty()) {
    const ssize_t written = write(descriptor_.get(), piece.data(), piece.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failure(system_failure("cannot write the package to", path_, errno));
    // write may take only part: 4 of 10 bytes written leaves the last 6 for the next round.
    piece = piece.subspan(static_cast<std::size_t>(written));
  }
  return success();
}

Result<PackageDigest> PackageFile::finish() {
  // Some file systems report a failed write only when the file is closed.
  const int closed = close(descriptor_.release());
  if (closed != 0) return failure(system_failure("cannot write the package to", path_, errno));
  return hasher_.finish();
}

Result<PackageDigest> copy_package(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  // Not through a link, and never blocking on a pipe put in the package's place.
  const UniqueFd source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) return failure(system_failure("cannot open the package", from, errno));
  struct stat status {};
  // Asks the open descriptor rather than the path, so the file checked is the one that is read.
  if (fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return failure("the package " + from.string() + " is not a file");
  }
  RUVO_TRY_VALUE(copy, PackageFile::create(to));
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t length = read(source.get(), buffer.data(), buffer.size());
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return failure(system_failure("cannot read the package", from, errno));
    if (length == 0) break;
    RUVO_TRY(copy.append({buffer.data(), static_cast<std::size_t>(length)}));
  }
  auto digest = copy.finish();
  // Every earlier return after create, and a failed finish, leaves the copy unkept, so the partial
  // file is removed.
  if (digest) copy.keep();
  return digest;
}

}  // namespace ruvo::updates
