/*
 * Builds tar archives in memory from lists of entries and describes folders on disk as text, so
 * that a test can compare what it packed with what was unpacked. make_package hands each entry to
 * libarchive, which passes the finished bytes through a callback into one string. list_tree and
 * app_bundle_tree use the same text form, such as "file 644 text", "dir 755" or "link target", and
 * write_app_bundle parses it back into real files, so a change to the form concerns all three. The
 * sample bundle is spelled out twice, as archive entries and as a tree, and both lists must change
 * together.
 */
#include "package_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "config/build_settings.h"
#include "updates/bundle_folder.h"

namespace ruvo::test {
namespace fs = std::filesystem;
namespace {

// libarchive's write callback: out is the string given to archive_write_open, and the return value
// is the number of bytes taken. It takes the whole block each time, so there is no partial write
// to repeat.
la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// Files and hard links both end in the default: a hard link has no file type of its own and
// becomes one through the link target that make_package sets.
mode_t file_type(PackageEntry::Kind kind) {
  switch (kind) {
    case PackageEntry::Kind::directory: return AE_IFDIR;
    case PackageEntry::Kind::symlink: return AE_IFLNK;
    case PackageEntry::Kind::fifo: return AE_IFIFO;
    case PackageEntry::Kind::device: return AE_IFCHR;
    default: return AE_IFREG;
  }
}

}  // namespace

PackageEntry file_entry(std::string path, std::string content, int mode) {
  return {std::move(path), PackageEntry::Kind::file, std::move(content), mode};
}
PackageEntry directory_entry(std::string path, int mode) {
  return {std::move(path), PackageEntry::Kind::directory, {}, mode};
}
// The target travels in content, the field that holds a file's bytes for other entries;
// make_package tells them apart by kind.
PackageEntry symlink_entry(std::string path, std::string target) {
  return {std::move(path), PackageEntry::Kind::symlink, std::move(target), 0777};
}

std::string make_package(const std::vector<PackageEntry>& entries, bool gzip) {
  // Declared before the writer so that it is destroyed after it: if an exception leaves the
  // function, freeing the writer may still flush data into this string.
  std::string bytes;
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                 &archive_write_free);
  if (gzip) archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  // With 1 the last block is not padded to the full block size, so the string ends where the
  // archive's data ends.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  // The filter and format must be set before this call. A string needs no opening or closing,
  // hence the null callbacks.
  if (archive_write_open(writer.get(), &bytes, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const PackageEntry& source : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        &archive_entry_free);
    archive_entry_set_pathname(entry.get(), source.path.c_str());
    archive_entry_set_filetype(entry.get(), file_type(source.kind));
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(source.mode));
    // One fixed time for all entries keeps the clock out of the archive.
    archive_entry_set_mtime(entry.get(), 1'700'000'000, 0);
    // Link targets are stored unchecked, so a test can point them anywhere. Only files get a size,
    // which has to be known now because a tar header precedes its data.
    if (source.kind == PackageEntry::Kind::symlink) {
      archive_entry_set_symlink(entry.get(), source.content.c_str());
    } else if (source.kind == PackageEntry::Kind::hardlink) {
      archive_entry_set_hardlink(entry.get(), source.content.c_str());
    } else if (source.kind == PackageEntry::Kind::file) {
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(source.content.size()));
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    if (source.kind == PackageEntry::Kind::file && !source.content.empty()) {
      archive_write_data(writer.get(), source.content.data(), source.content.size());
    }
  }
  // Closing writes the archive's end and the rest of the compressed data, so bytes is complete
  // only after it. It is called by hand because the deleter would discard its result.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  return bytes;
}

TreeListing list_tree(const fs::path& root) {
  TreeListing listing;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const fs::path relative = item.path().lexically_relative(root);
    struct stat status {};
    // Looks at the link itself, where stat would report on its target.
    lstat(item.path().c_str(), &status);
    std::ostringstream mode;
    mode << std::oct << (status.st_mode & 07777);
    // Must come before the directory test, which follows links and would list a link to a folder
    // as "dir".
    if (item.is_symlink()) {
      listing[relative.string()] = "link " + fs::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      listing[relative.string()] = "dir " + mode.str();
    } else {
      std::ifstream in(item.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      listing[relative.string()] = "file " + mode.str() + " " + content.str();
    }
  }
  return listing;
}

std::vector<PackageEntry> app_bundle_entries(const std::string& top, const std::string& version) {
  return {
      directory_entry(top + "/"),
      file_entry(top + "/" + std::string(updates::bundle_marker_name),
                 std::string(build::APP_IDENTIFIER) + "\n"),
      file_entry(top + "/ruvo_app", "#!/bin/sh\necho " + version + "\n", 0755),
      file_entry(top + "/ruvo_shell", "#!/bin/sh\necho shell " + version + "\n", 0755),
      directory_entry(top + "/share/", 0755),
      file_entry(top + "/share/version.txt", version + "\n"),
      directory_entry(top + "/lib/", 0755),
      file_entry(top + "/lib/libruvo.so." + version, "library " + version),
      file_entry(top + "/lib/ruvo_update_helper", "update helper " + version, 0755),
      symlink_entry(top + "/lib/libruvo.so", "libruvo.so." + version),
  };
}

TreeListing app_bundle_tree(const std::string& version) {
  return {
      {std::string(updates::bundle_marker_name),
       "file 644 " + std::string(build::APP_IDENTIFIER) + "\n"},
      {"ruvo_app", "file 755 #!/bin/sh\necho " + version + "\n"},
      {"ruvo_shell", "file 755 #!/bin/sh\necho shell " + version + "\n"},
      {"share", "dir 755"},
      {"share/version.txt", "file 644 " + version + "\n"},
      {"lib", "dir 755"},
      {"lib/libruvo.so." + version, "file 644 library " + version},
      {"lib/ruvo_update_helper", "file 755 update helper " + version},
      {"lib/libruvo.so", "link libruvo.so." + version},
  };
}

void write_app_bundle(const fs::path& bundle, const std::string& version) {
  fs::create_directories(bundle);
  // The map yields its paths in sorted order, so "lib" comes before "lib/libruvo.so" and each
  // folder exists before its content is written.
  for (const auto& [path, description] : app_bundle_tree(version)) {
    const fs::path target = bundle / path;
    const std::string kind = description.substr(0, description.find(' '));
    if (kind == "dir") {
      fs::create_directories(target);
    } else if (kind == "link") {
      fs::create_symlink(description.substr(5), target);
    } else {
      // "file " takes five characters. In "file 755 #!/bin/sh" the next blank is at 8, so the mode
      // is "755" and the content starts at 9; later blanks belong to the content.
      const auto mode_end = description.find(' ', 5);
      // The temporary stream is closed at the end of this statement, so the content is on disk
      // before the mode is set.
      std::ofstream(target, std::ios::binary) << description.substr(mode_end + 1);
      chmod(target.c_str(),
            static_cast<mode_t>(std::stoi(description.substr(5, mode_end - 5), nullptr, 8)));
    }
  }
}

}  // namespace ruvo::test
