// The running executable as the kernel names it, before and after its file is replaced.
#include "base/current_executable.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;

// A copy of sleep(1), running from `program` until the test ends it.
class RunningCopy {
 public:
  explicit RunningCopy(const fs::path& program) {
    fs::copy_file("/bin/sleep", program);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the child has replaced itself, its link names this test's program.
    const fs::path link = this->link();
    while (fs::read_symlink(link) != program) usleep(1000);
  }
  ~RunningCopy() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  fs::path link() const { return "/proc/" + std::to_string(pid_) + "/exe"; }

 private:
  pid_t pid_ = -1;
};

TEST(CurrentExecutable, names_the_running_program) {
  auto self = current_executable();
  ASSERT_TRUE(self) << self.error();
  EXPECT_EQ(self.value().filename(), "current_executable_test");
}

TEST(CurrentExecutable, a_replaced_program_is_found_at_its_path_and_a_removed_one_fails) {
  test::TempDir folder;
  const fs::path program = folder.path() / "ruvo_shell";
  RunningCopy running(program);

  // An update renames the new program over the old one.
  test::write_file(folder.path() / "new", "#!/bin/sh\n");
  fs::rename(folder.path() / "new", program);
  ASSERT_EQ(fs::read_symlink(running.link()).string(), program.string() + " (deleted)");
  auto replaced = executable_of(running.link());
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(replaced.value(), program);

  fs::remove(program);
  auto removed = executable_of(running.link());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "the running executable " + program.string() + " was deleted");
}

}  // namespace
}  // namespace ruvo
