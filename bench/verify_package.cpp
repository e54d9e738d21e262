// Verifies one package with the updater's minisign verifier, as `minisign -V` would:
//   verify_package <package> <package.minisig> <key.pub>
// Prints the time spent in the verifier alone; exits 0 when the signature holds. The package
// is mapped, not copied: in the updater it is already in memory when it is verified.
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "updates/base64.h"
#include "updates/minisign.h"

namespace {

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <package> <package.minisig> <key.pub>\n", argv[0]);
    return 2;
  }
  if (sodium_init() < 0) return 2;
  const int fd = open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return 2;
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  if (mapped == MAP_FAILED) return 2;
  close(fd);
  const std::span<const std::uint8_t> package(static_cast<const std::uint8_t*>(mapped), size);
  const std::string signature = ruvo::updates::encode_base64(read_all(argv[2]));
  const std::string key = ruvo::updates::encode_base64(read_all(argv[3]));

  const auto start = std::chrono::steady_clock::now();
  const auto verified = ruvo::updates::verify_minisign(package, key, signature);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  if (!verified) {
    std::fprintf(stderr, "%s\n", verified.error().c_str());
    return 1;
  }
  std::printf("%.1f\n", spent.count());
  return 0;
}
