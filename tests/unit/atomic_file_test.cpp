/*
 * Runs write_file_atomically on real files and checks both outcomes: the new content in place on
 * success, the old entry untouched on failure. The fixture gives each test a fresh folder and
 * removes it afterwards. Listing the folder's names exposes a temporary file left behind, since it
 * would show up as an extra entry.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ruvo {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so sorting makes the comparison stable.
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "ruvo-atomic-XXXXXX").string();
    folder = mkdtemp(name.data());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(AtomicFileTest, replaces_the_content_and_leaves_no_temporary_file) {
  const auto path = folder / "state.json";
  // The unnamed stream closes at the end of the statement, so the old text is on disk before the
  // replacement. Its greater length would leave a tail behind if the file were overwritten without
  // truncation.
  std::ofstream(path) << "old content that is longer than the new";
  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(read_text(path), "new");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"state.json"});
  const auto permissions = std::filesystem::status(path).permissions();
  // The mode has to be exactly 0644; the mask leaves out the set-id and sticky bits.
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(AtomicFileTest, a_failed_replace_keeps_the_old_file_and_cleans_up) {
  // A folder in the file's place cannot be replaced by a file.
  const auto path = folder / "entry.desktop";
  std::filesystem::create_directory(path);
  std::ofstream(path / "inside") << "kept";
  auto written = write_file_atomically(path, "new");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("cannot write " + path.string() + ": ")) << written.error();
  EXPECT_EQ(read_text(path / "inside"), "kept");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"entry.desktop"});

  // With the parent folder missing, the error names that folder ("cannot write in"), while the
  // failed replacement above names the file.
  auto missing = write_file_atomically(folder / "no" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("cannot write in " + (folder / "no").string()))
      << missing.error();
}

}  // namespace
}  // namespace ruvo
