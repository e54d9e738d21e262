// The shell's way to the update client: the module in the executable's folder, opened at start and
// loaded when first needed. A copy of a probe program (update_io_probe) runs from a folder of its
// own, with or without a module in it.
#include <dlfcn.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/updates/test_support.h"
#include "updates/base64.h"
#include "updates/update_io.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

enum class Module { built, none, text, other_library };

fs::path other_library() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&sodium_init), &info);
  return info.dli_fname;
}

class UpdateIoLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir_.path() / "package.tar.gz", std::string(300 * 1024, 'p'));
    signature_ = encode_base64(test::minisign_sign(dir_.path() / "package.tar.gz",
                                                   test::fixture_key_dir() / "release.key"));
  }

  // The probe's folder, with the module given in it.
  fs::path install(Module module, fs::perms module_mode = fs::perms::owner_read |
                                                         fs::perms::owner_write |
                                                         fs::perms::group_read |
                                                         fs::perms::others_read) {
    const fs::path folder = dir_.path() / "bundle";
    fs::create_directories(folder);
    fs::copy_file(RUVO_UPDATE_IO_PROBE, folder / "update_io_probe");
    const fs::path target = folder / update_io_module_path;
    fs::create_directories(target.parent_path());
    if (module == Module::built) fs::copy_file(RUVO_UPDATE_IO_MODULE, target);
    if (module == Module::text) test::write_file(target, "not a library\n");
    if (module == Module::other_library) fs::copy_file(other_library(), target);
    if (module != Module::none) fs::permissions(target, module_mode);
    return folder;
  }

  // The probe's output and status.
  std::pair<std::string, int> probe(const fs::path& folder, bool replace_module = false) {
    const std::string command = "'" + (folder / "update_io_probe").string() + "' '" +
                                (dir_.path() / "package.tar.gz").string() + "' '" +
                                test::fixture_public_key() + "' '" + signature_ + "'" +
                                (replace_module ? " --replace-module" : "") + "; echo $?";
    const std::string output = test::output_of(command);
    const auto last_line = output.rfind('\n');
    return {output.substr(0, last_line), std::stoi(output.substr(last_line + 1))};
  }

  test::TempDir dir_;
  std::string signature_;
};

TEST_F(UpdateIoLoader, checks_a_signature_through_the_module_in_the_program_folder) {
  const auto [output, status] = probe(install(Module::built));
  EXPECT_EQ(output, "verified");
  EXPECT_EQ(status, 0);
}

TEST_F(UpdateIoLoader, keeps_the_module_it_started_with_when_the_file_is_replaced) {
  const auto [output, status] = probe(install(Module::built), /*replace_module=*/true);
  EXPECT_EQ(output, "verified");
  EXPECT_EQ(status, 0);
}

TEST_F(UpdateIoLoader, fails_with_the_reason_when_the_module_is_missing_or_not_ours) {
  const struct {
    const char* name;
    Module module;
    std::string expected;
  } cases[] = {
      {"missing", Module::none, "cannot open the update module "},
      {"text", Module::text, "cannot load the update module "},
      {"another library", Module::other_library, "does not belong to this program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() / "bundle");
    const fs::path folder = install(c.module);
    const auto [output, status] = probe(folder);
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    EXPECT_NE(output.find((folder / update_io_module_path).string()), std::string::npos) << output;
    EXPECT_EQ(status, 1);
  }
}

TEST_F(UpdateIoLoader, as_root_refuses_a_module_that_others_may_change) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const fs::path folder =
      install(Module::built, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::group_write |
                                 fs::perms::others_read);
  const auto [output, status] = probe(folder);
  EXPECT_EQ(output, "the update module is refused: " + (folder / update_io_module_path).string() +
                        " may be changed by others than root");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace ruvo::updates
