// Update packages for the tests, written with libarchive: a gzip-compressed tar archive of
// entries chosen one by one, hostile ones included.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ruvo::test {

struct PackageEntry {
  enum class Kind { file, directory, symlink, hardlink, fifo, device };
  std::string path;
  Kind kind = Kind::file;
  std::string content;  // file content, or the link's target
  int mode = 0644;
};

PackageEntry file_entry(std::string path, std::string content, int mode = 0644);
PackageEntry directory_entry(std::string path, int mode = 0755);
PackageEntry symlink_entry(std::string path, std::string target);

// The archive's bytes; gzip-compressed unless told otherwise.
std::string make_package(const std::vector<PackageEntry>& entries, bool gzip = true);

// What a folder holds: relative path to "<kind> <mode> <content or link target>".
using TreeListing = std::map<std::string, std::string>;
TreeListing list_tree(const std::filesystem::path& root);

// A small application bundle named `version`: its marker, the launcher "ruvo_app" that prints
// the version and the shell "ruvo_shell" beside it, a data file and a nested folder with a
// relative symbolic link.
std::vector<PackageEntry> app_bundle_entries(const std::string& top, const std::string& version);

// The tree that app_bundle_entries gives once unpacked (its top folder dropped).
TreeListing app_bundle_tree(const std::string& version);

// Writes that tree at `bundle` without the installer, as an installed bundle.
void write_app_bundle(const std::filesystem::path& bundle, const std::string& version);

}  // namespace ruvo::test
