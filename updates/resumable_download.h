// A package download that survives a cut network. What arrived stays in a folder of the user's,
// with the answer's validator beside it; the rest is asked for with a range request that the
// server honours only while its file is still the same one (If-Range), after a short pause within
// the attempt and again at the next attempt. Blocks the calling worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "updates/http_client.h"
#include "updates/minisign.h"

namespace ruvo::updates {

// The growth of the download in bytes, and the package's size when the answer gave it.
using GrowthCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;

struct ResumableDownload {
  HttpRequest request;
  // Where the partial download and its validator wait for the next attempt.
  std::filesystem::path folder;
  // The pauses before the tries that follow a cut; their number is the number of those tries.
  std::vector<std::chrono::milliseconds> retry_delays;
};

// Downloads the request's URL into `destination`, a new file, and gives the digest of the whole
// file. `on_growth` hears only of bytes beyond the furthest the download has reached in this
// call, counting those a resumed download found already there, so that the lengths add up to
// the package's size however often it was cut or started over. An answer outside 200 to 299
// fails with the status text of the protocol.
Result<PackageDigest> download_resumable(const ResumableDownload& download,
                                         const std::filesystem::path& destination,
                                         const GrowthCallback& on_growth);

// The first byte of a "bytes first-last/size" range and the size, when they are numbers.
struct ContentRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> size;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

}  // namespace ruvo::updates
