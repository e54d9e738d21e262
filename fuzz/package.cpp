// An update package: the check of its format for each kind of installation, then its unpacking
// into an empty folder of its own, which is removed afterwards. Input: a byte whose lowest bit
// says whether the rest is gzip-compressed here first (so that the fuzzer changes the tar data
// itself, not a compressed stream whose check would fail), then the package.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "updates/package_extract.h"
#include "updates/package_format.h"

namespace {

namespace fs = std::filesystem;
using namespace ruvo;

std::string gzip(std::string_view data) {
  z_stream stream{};
  // 15 window bits, plus 16 for a gzip header and trailer.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The package may leave folders without write or search permission; they must still go.
void remove_tree(const fs::path& root) {
  std::error_code error;
  // Each folder is opened after its entry was seen, so one pass opens them all.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->is_directory(error) && !it->is_symlink(error)) chmod(it->path().c_str(), 0700);
  }
  fs::remove_all(root, error);
}

const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string name = (fs::temp_directory_path() / "ruvo-fuzz-package-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    std::atexit([] { remove_tree(scratch()); });
    return fs::path(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body = fuzz::text_of(data + 1, size - 1);
  const std::string package_bytes = (data[0] & 1) ? gzip(body) : std::string(body);

  const fs::path run = scratch() / "run";
  fs::create_directory(run);
  const fs::path package = run / "package";
  const fs::path destination = run / "bundle";
  const fs::path beside = run / "beside";
  std::ofstream(package, std::ios::binary).write(package_bytes.data(),
                                                 static_cast<std::streamsize>(package_bytes.size()));
  fs::create_directory(destination);
  fs::create_directory(beside);

  const bool folder_package = updates::check_package_format(package, "app").ok();
  const bool debian_package = updates::check_package_format(package, "deb").ok();
  fuzz::require(!(folder_package && debian_package), "a package is of one kind");

  const auto extracted = updates::extract_package(package, destination);
  if (extracted) fuzz::require(folder_package, "only gzip data unpacks");
  // Nothing lands beside the bundle, whatever the archive holds.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(run)) ++entries;
  fuzz::require(entries == 3 && fs::is_empty(beside), "nothing is written outside the bundle");
  remove_tree(run);
  return 0;
}
