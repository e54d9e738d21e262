#include "updates/package_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace ruvo::updates {
namespace {

std::string system_failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

Result<PackageFile> PackageFile::create(const std::filesystem::path& path) {
  UniqueFd descriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!descriptor) return failure(system_failure("cannot create the package file", path, errno));
  return PackageFile(path, std::move(descriptor));
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::move(other.descriptor_)),
      hasher_(other.hasher_),
      kept_(std::exchange(other.kept_, true)) {}

PackageFile::~PackageFile() {
  if (!kept_) unlink(path_.c_str());
}

Result<> PackageFile::append(std::span<const std::uint8_t> piece) {
  hasher_.update(piece);
  while (!piece.empty()) {
    const ssize_t written = write(descriptor_.get(), piece.data(), piece.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failure(system_failure("cannot write the package to", path_, errno));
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

}  // namespace ruvo::updates
