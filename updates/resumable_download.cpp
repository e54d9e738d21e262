#include "updates/resumable_download.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/unique_fd.h"
#include "updates/package_file.h"
#include "updates/update_texts.h"
#include "updates/working_folder.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

constexpr const char* part_name = "package.part";
// The URL the partial file came from and the validator of the answer it came in.
constexpr const char* record_name = "package.part.json";

std::string system_failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// If-Range takes a strong entity tag or a date; a weak tag would not prove the bytes the same.
std::optional<std::string> validator_of(const HttpStatus& answer) {
  if (answer.etag && !answer.etag->empty() && !answer.etag->starts_with("W/")) return answer.etag;
  if (answer.last_modified && !answer.last_modified->empty()) return answer.last_modified;
  return std::nullopt;
}

// The file that the bytes go to. While this call holds the folder's lock it is the one kept
// between attempts, and its record says what it holds; a download running beside another gets
// a file of its own that goes with it.
class PartialFile {
 public:
  static Result<PartialFile> open(const fs::path& folder, const std::string& url) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return failure("cannot create " + folder.string() + ": " + error.message());
    chmod(folder.c_str(), 0700);
    PartialFile file(folder, url, FolderLock::acquire(folder, false));
    if (!file.lock_) return open_private(std::move(file));
    file.path_ = folder / part_name;
    file.descriptor_ = UniqueFd(
        ::open(file.path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.descriptor_) return failure(system_failure("cannot open", file.path_, errno));
    if (auto kept = file.read_record(); kept) {
      struct stat status {};
      if (fstat(file.descriptor_.get(), &status) == 0 && status.st_size > 0) {
        file.validator_ = std::move(kept);
        file.size_ = static_cast<std::uint64_t>(status.st_size);
        return file;
      }
    }
    RUVO_TRY(file.restart(std::nullopt));
    return file;
  }

  PartialFile(PartialFile&& other) noexcept
      : folder_(std::move(other.folder_)),
        url_(std::move(other.url_)),
        path_(std::exchange(other.path_, {})),
        descriptor_(std::move(other.descriptor_)),
        lock_(std::exchange(other.lock_, std::nullopt)),
        validator_(std::move(other.validator_)),
        size_(other.size_) {}
  PartialFile& operator=(PartialFile&&) = delete;
  ~PartialFile() {
    if (!lock_ && !path_.empty()) unlink(path_.c_str());
  }

  const fs::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // What a range request must name for the bytes already here to be continued.
  const std::optional<std::string>& validator() const { return validator_; }

  // Empties the file for an answer that starts at the first byte, with its validator.
  Result<> restart(std::optional<std::string> validator) {
    // The record goes first: it never vouches for bytes of another answer.
    if (lock_) unlink(record_path().c_str());
    if (ftruncate(descriptor_.get(), 0) != 0) {
      return failure(system_failure("cannot empty", path_, errno));
    }
    size_ = 0;
    validator_ = std::move(validator);
    if (lock_ && validator_) return write_record();
    return success();
  }

  Result<> append(std::span<const std::uint8_t> piece) {
    while (!piece.empty()) {
      const ssize_t written = write(descriptor_.get(), piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return failure(system_failure("cannot write the package to", path_, errno));
      piece = piece.subspan(static_cast<std::size_t>(written));
      size_ += static_cast<std::uint64_t>(written);
    }
    return success();
  }

  // Removes what was downloaded, so that the next attempt starts at the first byte.
  void forget() {
    if (lock_) unlink(record_path().c_str());
    if (ftruncate(descriptor_.get(), 0) == 0) size_ = 0;
    validator_.reset();
    if (lock_) unlink(path_.c_str());
  }

 private:
  PartialFile(fs::path folder, std::string url, std::optional<FolderLock> lock)
      : folder_(std::move(folder)), url_(std::move(url)), lock_(std::move(lock)) {}

  static Result<PartialFile> open_private(PartialFile file) {
    std::string pattern = (file.folder_ / "package-XXXXXX.part").string();
    file.descriptor_ = UniqueFd(mkostemps(pattern.data(), 5, O_APPEND | O_CLOEXEC));
    if (!file.descriptor_) {
      return failure(system_failure("cannot create a file in", file.folder_, errno));
    }
    file.path_ = pattern;
    return file;
  }

  fs::path record_path() const { return folder_ / record_name; }

  std::optional<std::string> read_record() const {
    std::ifstream in(record_path());
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // A record that is not what this program writes counts as none.
    const auto record = nlohmann::json::parse(text.str(), nullptr, false);
    if (!record.is_object()) return std::nullopt;
    const auto url = record.find("url");
    const auto validator = record.find("validator");
    if (url == record.end() || validator == record.end() || !url->is_string() ||
        !validator->is_string() || *url != url_ || validator->get<std::string>().empty()) {
      return std::nullopt;
    }
    return validator->get<std::string>();
  }

  Result<> write_record() const {
    return write_file_atomically(record_path(),
                                 nlohmann::json{{"url", url_}, {"validator", *validator_}}.dump());
  }

  fs::path folder_;
  std::string url_;
  fs::path path_;
  UniqueFd descriptor_;
  std::optional<FolderLock> lock_;
  std::optional<std::string> validator_;
  std::uint64_t size_ = 0;
};

std::string status_failure(const HttpStatus& answer) {
  std::string status = std::to_string(answer.code);
  if (!answer.reason.empty()) status += " " + answer.reason;
  return std::string(download_status_prefix) + "`" + status + "`";
}

// How one request ended.
struct Try {
  // A refused request leaves the bytes for the next attempt, which checks them anew; a failure
  // here (a full disk, say) removes them.
  enum class Outcome { complete, cut, start_over, refused, failed } outcome;
  std::optional<Error> error;
};

Try try_once(const HttpRequest& base, PartialFile& file, std::uint64_t& reached,
             const GrowthCallback& on_growth) {
  HttpRequest request = base;
  const std::uint64_t offset = file.validator() ? file.size() : 0;
  if (offset > 0) {
    request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
    request.headers.push_back("If-Range: " + *file.validator());
  }
  bool started = false;
  bool wrong_part = false;
  bool local_failure = false;
  std::optional<std::uint64_t> total;
  auto answer = http_get(request, [&](const HttpStatus& status,
                                      std::span<const std::uint8_t> chunk) -> Result<> {
    if (!started) {
      started = true;
      if (status.code == 206) {
        const auto range =
            status.content_range ? parse_content_range(*status.content_range) : std::nullopt;
        if (offset == 0 || !range || range->first != offset) {
          wrong_part = true;
          return failure("the server sent another part of " + request.url + " than asked for");
        }
        const auto rest =
            status.content_length ? parse_content_length(*status.content_length) : std::nullopt;
        total = range->size ? range->size : rest ? std::optional(offset + *rest) : std::nullopt;
      } else {
        // The whole file came instead: another one, or a server that ignores ranges.
        total = status.content_length ? parse_content_length(*status.content_length)
                                      : std::nullopt;
        if (auto restarted = file.restart(validator_of(status)); !restarted) {
          local_failure = true;
          return restarted;
        }
      }
    }
    if (auto written = file.append(chunk); !written) {
      local_failure = true;
      return written;
    }
    if (file.size() > reached) {
      on_growth(static_cast<std::size_t>(file.size() - reached), total);
      reached = file.size();
    }
    return success();
  });
  using Outcome = Try::Outcome;
  if (!answer) {
    const Outcome outcome = local_failure ? Outcome::failed
                            : wrong_part  ? Outcome::start_over
                                          : Outcome::cut;
    return {outcome, std::move(answer).take_error()};
  }
  if (answer->code == 416 && offset > 0) return {Outcome::start_over, std::nullopt};
  if (!answer->success()) return {Outcome::refused, failure(status_failure(answer.value()))};
  if (!started) {
    if (answer->code == 206) return {Outcome::start_over, std::nullopt};
    // An empty package.
    if (auto restarted = file.restart(validator_of(answer.value())); !restarted) {
      return {Outcome::failed, std::move(restarted).take_error()};
    }
  }
  return {Outcome::complete, std::nullopt};
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  ContentRange range;
  const auto [end, error] = std::from_chars(value.data(), value.data() + dash, range.first);
  if (error != std::errc{} || end != value.data() + dash) return std::nullopt;
  range.size = parse_content_length(value.substr(slash + 1));
  return range;
}

Result<PackageDigest> download_resumable(const ResumableDownload& download,
                                         const fs::path& destination,
                                         const GrowthCallback& on_growth) {
  RUVO_TRY_VALUE(file, PartialFile::open(download.folder, download.request.url));
  // Bytes stay for the next attempt only when the server can be asked for the rest of them.
  const auto give_up = [&file](Error error) {
    if (!file.validator() || file.size() == 0) file.forget();
    return error;
  };
  std::uint64_t reached = 0;
  std::size_t retries = 0;
  for (;;) {
    Try tried = try_once(download.request, file, reached, on_growth);
    if (tried.outcome == Try::Outcome::complete) break;
    if (tried.outcome == Try::Outcome::refused) return give_up(std::move(*tried.error));
    if (tried.outcome == Try::Outcome::failed) {
      file.forget();
      return std::move(*tried.error);
    }
    if (tried.outcome == Try::Outcome::start_over) {
      RUVO_TRY(file.restart(std::nullopt));
    }
    if (retries == download.retry_delays.size()) {
      return give_up(tried.error ? std::move(*tried.error)
                                 : failure("the server of " + download.request.url +
                                           " sent no usable part of it"));
    }
    std::this_thread::sleep_for(download.retry_delays[retries++]);
  }
  auto digest = copy_package(file.path(), destination);
  file.forget();
  return digest;
}

}  // namespace ruvo::updates
