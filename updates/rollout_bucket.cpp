/*
 * Keeps one random place per file and compares it with the share a release is given. A valid
 * stored place is reused; otherwise a new one is drawn and written by exclusive creation, and a
 * caller that finds the file already created goes back to read it. Because the place stays the
 * same between checks, raising a share keeps the installations it already covered.
 */
#include "updates/rollout_bucket.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "base/app_folders.h"
#include "base/unique_fd.h"
#include "config/build_settings.h"

namespace ruvo::updates {
namespace {

// The whole first line must be a number below `rollout_places`: an empty line, "-1", "12x",
// "10000" or a value too large for `unsigned` counts as no place.
std::optional<unsigned> read_place(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  unsigned place = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), place);
  if (error != std::errc() || end != text.data() + text.size() || place >= rollout_places) {
    return std::nullopt;
  }
  return place;
}

enum class Written { yes, exists };

// Exclusive creation, so that of two checks drawing at once, one place stands for both.
Result<Written> write_new_place(const std::filesystem::path& file, unsigned place) {
  const UniqueFd fd(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd && errno == EEXIST) return Written::exists;
  const auto failed = [&file] {
    return failure("cannot write " + file.string() + ": " + std::strerror(errno));
  };
  if (!fd) return failed();
  const std::string text = std::to_string(place) + "\n";
  // A few bytes go in one write; a file left short reads as no place and is drawn again.
  if (write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return failed();
  }
  if (fsync(fd.get()) != 0) return failed();
  return Written::yes;
}

}  // namespace

std::filesystem::path rollout_bucket_path() {
  return app_folder(UserFolder::data, build::APP_IDENTIFIER) / "update-bucket";
}

Result<unsigned> rollout_bucket(const std::filesystem::path& file) {
  // The second round serves the caller whose creation met an existing file: it normally reads the
  // other's place there instead of drawing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (auto place = read_place(file)) return *place;
    std::error_code error;
    if (std::filesystem::exists(file, error)) std::filesystem::remove(file, error);
    // Errors from the removal and from this call are not examined here; if they matter, the
    // exclusive open that follows reports them.
    std::filesystem::create_directories(file.parent_path(), error);
    std::random_device device;
    const unsigned place = std::uniform_int_distribution<unsigned>(0, rollout_places - 1)(device);
    RUVO_TRY_VALUE(written, write_new_place(file, place));
    if (written == Written::yes) return place;
  }
  return failure("cannot keep a rollout place in " + file.string());
}

bool within_rollout(double share_percent, unsigned place) {
  // A share of 12.5 gives a limit of 1,250, so places 0 to 1,249 are within it; 0 admits no place
  // and 100 admits all 10,000.
  return place < share_percent * (rollout_places / 100.0);
}

}  // namespace ruvo::updates
