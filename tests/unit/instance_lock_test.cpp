// The running instance's lock, which the launcher reads to tell whether an instance may run.
#include "base/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/test_files.h"

extern char** environ;

namespace ruvo {
namespace {

constexpr const char* identifier = "ai.ruvo.desktop";

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved_ = value;
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  test::TempDir runtime_;
  std::optional<std::string> saved_;
};

TEST_F(InstanceLockTest, tells_whether_an_instance_may_run) {
  EXPECT_FALSE(instance_may_run(identifier)) << "no lock file yet";
  {
    auto lock = InstanceLock::take(identifier);
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(instance_may_run(identifier));
    EXPECT_FALSE(instance_may_run("ai.ruvo.other"));
    // A second start of the shell that finds the lock taken goes on without it.
    EXPECT_FALSE(InstanceLock::take(identifier).held());
    EXPECT_TRUE(instance_may_run(identifier));
  }
  EXPECT_FALSE(instance_may_run(identifier)) << "the file stays, its lock is free";
  EXPECT_TRUE(InstanceLock::take(identifier).held());
}

TEST_F(InstanceLockTest, says_maybe_without_a_usable_runtime_folder) {
  const struct {
    const char* what;
    std::optional<std::string> folder;
  } rows[] = {
      {"unset", std::nullopt},
      {"relative", "run/user"},
      {"a file, not a folder", "/etc/passwd"},
      {"too long a path", "/" + std::string(5000, 'x')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.folder) {
      setenv("XDG_RUNTIME_DIR", row.folder->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_TRUE(instance_may_run(identifier));
    EXPECT_FALSE(InstanceLock::take(identifier).held());
  }
}

TEST_F(InstanceLockTest, a_lock_file_that_is_a_link_is_not_followed) {
  test::TempDir elsewhere;
  const auto target = elsewhere.path() / "target";
  const auto link = runtime_.path() / (std::string(identifier) + ".lock");
  test::fs::create_symlink(target, link);
  EXPECT_FALSE(InstanceLock::take(identifier).held());
  EXPECT_FALSE(test::fs::exists(target));
  EXPECT_TRUE(instance_may_run(identifier));
}

// The shell starts WebKit's processes, and itself again after an update: none of them may keep
// the lock once the shell has let it go.
TEST_F(InstanceLockTest, programs_started_while_it_is_held_do_not_keep_it) {
  auto lock = InstanceLock::take(identifier);
  ASSERT_TRUE(lock.held());
  pid_t child = 0;
  char sleep[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  lock = {};
  EXPECT_FALSE(instance_may_run(identifier));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace ruvo
