// Unpacking of an update package, a gzip-compressed tar archive of the application bundle, read
// as a stream from the verified package file. Runs on a worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

// Called after each entry has been written; tests use it to interrupt an installation.
using EntryWritten = std::function<void()>;

// Writes the package's entries into `destination`, an existing empty directory named by a path
// without symbolic links. The first component of every entry's path (the bundle's own
// directory) is dropped; permission bits are restored. Only regular files, directories and
// symbolic links are written; an entry that would land outside `destination` (a ".." step, an
// absolute path, a path through a symbolic link), a hard link and any other kind of entry
// fail the whole extraction. Fails when the package is not gzip-compressed tar data.
Result<> extract_package(const std::filesystem::path& package,
                         const std::filesystem::path& destination,
                         const EntryWritten& entry_written = {});

// The path of an entry below the extraction directory: the entry's path without its first
// component, with empty and "." steps removed. Empty for the bundle directory itself; fails
// for an absolute path or one with a ".." step.
Result<std::string> entry_target(std::string_view entry_path);

}  // namespace ruvo::updates
