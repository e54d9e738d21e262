#include "updates/package_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace ruvo::updates {
namespace {

struct ReaderDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

// Permission bits as the archive gives them; no writing through a symbolic link that is already
// on disk and no ".." step, as a second guard behind entry_target.
constexpr std::size_t read_block_size = 256 * 1024;

constexpr int write_flags =
    ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

std::string archive_text(archive* handle, std::string_view fallback) {
  const char* text = archive_error_string(handle);
  return text ? std::string(text) : std::string(fallback);
}

// libarchive's text for a failed write ("Write failed") does not say why; the system's does.
std::string write_text(archive* writer, std::string_view fallback) {
  std::string text = archive_text(writer, fallback);
  const int error = archive_errno(writer);
  if (error > 0) {
    const std::string reason = std::strerror(error);
    if (text.find(reason) == std::string::npos) text += ": " + reason;
  }
  return text;
}

std::string quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

Result<> check_entry_kind(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  const std::string name = quoted(path ? path : "");
  if (archive_entry_hardlink(entry) != nullptr) {
    return failure("the package entry " + name + " is a hard link, which is not accepted");
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
    case AE_IFLNK: return success();
    default:
      return failure("the package entry " + name +
                     " is not a regular file, directory or symbolic link");
  }
}

Result<> copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int read = archive_read_data_block(reader, &block, &size, &offset);
    if (read == ARCHIVE_EOF) return success();
    if (read < ARCHIVE_WARN) return failure(archive_text(reader, "the package data is damaged"));
    // A failed write(2), a full disk among them, is only a warning to libarchive, which goes on
    // with the file cut short.
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
      return failure(write_text(writer, "a package file could not be written"));
    }
  }
}

// A bundle has no use for set-user-ID or set-group-ID files, and unpacked by root (the
// administrator step) they would run as root.
void drop_set_id_bits(archive_entry* entry) {
  archive_entry_set_perm(entry, archive_entry_perm(entry) & ~static_cast<mode_t>(S_ISUID | S_ISGID));
}

// The bundle directory's own mode, applied once its content is written: a read-only bundle
// directory could not be filled otherwise.
Result<> restore_root_mode(std::optional<mode_t> mode, const std::filesystem::path& destination) {
  if (!mode) return success();
  if (chmod(destination.c_str(), *mode) != 0) {
    return failure("cannot set the permissions of " + destination.string() + ": " +
                   std::strerror(errno));
  }
  return success();
}

Result<> write_entry(archive* reader, archive* writer, archive_entry* entry,
                     const std::filesystem::path& destination, std::optional<mode_t>& root_mode) {
  if (auto kind = check_entry_kind(entry); !kind) return kind;
  drop_set_id_bits(entry);
  const char* path = archive_entry_pathname(entry);
  RUVO_TRY_VALUE(target, entry_target(path ? path : ""));
  if (target.empty()) {
    // The archive's entry for the bundle directory itself carries the bundle's mode.
    if (archive_entry_filetype(entry) == AE_IFDIR) root_mode = archive_entry_perm(entry);
    return success();
  }

  const std::string full_path = (destination / target).string();
  archive_entry_set_pathname(entry, full_path.c_str());
  if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
    return failure(write_text(writer, "cannot write " + full_path));
  }
  if (archive_entry_size(entry) > 0) {
    if (auto copied = copy_data(reader, writer); !copied) return copied;
  }
  if (archive_write_finish_entry(writer) < ARCHIVE_WARN) {
    return failure(write_text(writer, "cannot finish " + full_path));
  }
  return success();
}

Result<> check_gzip(archive* reader) {
  // Without a matching decoder libarchive reads the bytes as they are; a bare tar is refused.
  if (archive_filter_count(reader) < 1 || archive_filter_code(reader, 0) != ARCHIVE_FILTER_GZIP) {
    return failure("the package is not gzip-compressed data");
  }
  return success();
}

}  // namespace

Result<std::string> entry_target(std::string_view entry_path) {
  if (entry_path.starts_with('/')) {
    return failure("the package entry " + quoted(entry_path) + " has an absolute path");
  }
  std::string target;
  bool first = true;
  std::string_view rest = entry_path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (step == "..") {
      return failure("the package entry " + quoted(entry_path) +
                     " leads outside the extraction directory");
    }
    if (first) {
      first = false;  // the bundle's own directory, whatever it is called
      continue;
    }
    if (step.empty() || step == ".") continue;
    if (!target.empty()) target += '/';
    target += step;
  }
  return target;
}

Result<> extract_package(const std::filesystem::path& package,
                         const std::filesystem::path& destination,
                         const EntryWritten& entry_written) {
  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) return failure("the archive reader could not be created");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), write_flags);
  if (archive_read_open_filename(reader.get(), package.c_str(), read_block_size) != ARCHIVE_OK) {
    return failure(archive_text(reader.get(), "the package cannot be read"));
  }

  bool first = true;
  std::optional<mode_t> root_mode;
  for (;;) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader.get(), &entry);
    if (first && read != ARCHIVE_FATAL) {
      if (auto gzip = check_gzip(reader.get()); !gzip) return gzip;
    }
    first = false;
    if (read == ARCHIVE_EOF) break;
    if (read < ARCHIVE_WARN) return failure(archive_text(reader.get(), "the package is damaged"));
    if (auto written = write_entry(reader.get(), writer.get(), entry, destination, root_mode);
        !written) {
      return written;
    }
    if (entry_written) entry_written();
  }
  // Directory permissions are applied last, so a read-only directory could still be filled.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
    return failure(write_text(writer.get(), "the extracted files could not be completed"));
  }
  return restore_root_mode(root_mode, destination);
}

}  // namespace ruvo::updates
