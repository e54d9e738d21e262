// Temporary folders and whole-file reads and writes, for tests that work on real files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Both throw when the file cannot be read or written.
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view content);

}  // namespace ruvo::test
