// The downloaded package on disk: a new file written piece by piece as the network delivers it,
// its digest taken on the way, and removed again unless the download succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"
#include "updates/minisign.h"

namespace ruvo::updates {

class PackageFile {
 public:
  // Creates the file; one that exists already is an error, never overwritten.
  static Result<PackageFile> create(const std::filesystem::path& path);
  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  // Removes the file unless it was kept.
  ~PackageFile();

  // Writes the whole piece; fails with the system's text (a full disk, say).
  Result<> append(std::span<const std::uint8_t> piece);
  // Closes the file and gives the digest of everything written.
  Result<PackageDigest> finish();
  void keep() { kept_ = true; }

 private:
  PackageFile(std::filesystem::path path, UniqueFd descriptor)
      : path_(std::move(path)), descriptor_(std::move(descriptor)) {}

  std::filesystem::path path_;
  UniqueFd descriptor_;
  PackageHasher hasher_;
  bool kept_ = false;
};

// Copies the package at `from` into `to`, a new file, and gives the digest of what was copied:
// the copy is what gets verified and unpacked, whatever happens to the other file meanwhile.
Result<PackageDigest> copy_package(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

}  // namespace ruvo::updates
