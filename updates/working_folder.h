// The working folders of installations. Beside a bundle they are named ".<bundle>.update-XXXXXX";
// the installation that made one holds a lock on it for as long as it runs, so that a folder
// left by a killed installation is told apart by its lock, never by a guess from its age.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/unique_fd.h"

namespace ruvo::updates {

// Removes a tree that may hold directories without write permission (a package may make its
// folders read-only).
void remove_tree(const std::filesystem::path& root);

// A lock on the folder that holds a bundle: working folders beside the bundle are made and
// cleaned, and bundles swapped, only while it is held.
class FolderLock {
 public:
  // Waits for the lock unless told not to; nothing when the folder cannot be opened or,
  // without waiting, another holds it.
  static std::optional<FolderLock> acquire(const std::filesystem::path& folder, bool wait = true);
  FolderLock(FolderLock&& other) noexcept = default;
  FolderLock& operator=(FolderLock&&) = delete;

 private:
  explicit FolderLock(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}
  UniqueFd descriptor_;
};

// A uniquely named folder, locked while this object lives and removed with everything in it
// when it goes, unless it holds the only copy of the installed bundle.
class WorkingFolder {
 public:
  // Creates `<folder>/<prefix>XXXXXX`; on failure `error` holds the system's error number.
  static std::optional<WorkingFolder> create(const std::filesystem::path& folder,
                                             const std::string& prefix, int& error);
  WorkingFolder(WorkingFolder&& other) noexcept;
  WorkingFolder& operator=(WorkingFolder&& other) noexcept;
  ~WorkingFolder();

  const std::filesystem::path& path() const { return path_; }
  void keep(bool keep) { keep_ = keep; }

 private:
  WorkingFolder(std::filesystem::path path, UniqueFd lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}

  std::filesystem::path path_;
  UniqueFd lock_;
  bool keep_ = false;
};

// The name prefix of the working folders beside `bundle`.
std::string working_prefix(const std::filesystem::path& bundle);

// Removes the working folders beside `bundle` that no running installation holds. Called with
// the FolderLock of the bundle's folder held, so that none is being made meanwhile.
void remove_stale_working_folders(const std::filesystem::path& bundle);

}  // namespace ruvo::updates
