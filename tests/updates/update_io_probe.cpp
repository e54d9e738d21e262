// A program that, like the shell, takes the update client from the module in its folder:
// it opens the module at start, optionally has the file replaced afterwards, then checks a
// package's signature through it. Prints "verified" or the failure's text.
// Usage: update_io_probe PACKAGE PUBLIC_KEY SIGNATURE [--replace-module]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/current_executable.h"
#include "updates/update_io_loader.h"

namespace fs = std::filesystem;
using namespace ruvo;

int main(int argc, char** argv) {
  updates::open_update_io_module();
  if (argc != 4 && argc != 5) return 2;
  if (argc == 5 && std::string(argv[4]) == "--replace-module") {
    // As an update or the package manager would: the old file goes, another takes its name.
    const fs::path module = current_executable().value().parent_path() /
                            updates::update_io_module_path;
    fs::rename(module, module.string() + ".old");
    fs::remove(module.string() + ".old");
    std::ofstream(module) << "not the module this program started with\n";
  }
  updates::PackageHasher hasher;
  std::ifstream package(argv[1], std::ios::binary);
  std::vector<char> piece(64 * 1024);
  while (package.read(piece.data(), static_cast<std::streamsize>(piece.size())) ||
         package.gcount() > 0) {
    hasher.update({reinterpret_cast<const std::uint8_t*>(piece.data()),
                   static_cast<std::size_t>(package.gcount())});
  }
  auto verified = updates::verify_minisign_file(argv[1], hasher.finish(), argv[2], argv[3]);
  std::cout << (verified ? std::string("verified") : verified.error()) << std::endl;
  return verified ? 0 : 1;
}
