// Folders that an update never replaces, since they hold other programs' files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "updates/bundle_install.h"

namespace ruvo::updates {
namespace {

// Lying below a shared folder doesn't make a folder shared: "/opt" is, "/opt/ruvo" is not.
// Spelling doesn't matter either, as a trailing slash or "/usr/bin/../bin" gives the same answer
// as "/usr/bin".
TEST(SharedFolder, system_and_home_folders_are_shared_and_application_folders_are_not) {
  // Replaces any existing value, so that the /home/ana rows don't depend on who runs the test.
  setenv("HOME", "/home/ana", 1);
  const struct {
    const char* folder;
    bool shared;
  } cases[] = {
      {"/usr/bin", true},
      {"/usr/bin/", true},
      {"/usr/local/bin", true},
      {"/opt", true},
      {"/", true},
      {"/usr/bin/../bin", true},
      {"/home/ana", true},
      {"/home/ana/", true},
      {"/home/ana/.local/bin", true},
      {"/home/ana/Downloads", true},
      {"/Applications", true},
      {"/opt/ruvo", false},
      {"/usr/lib/ruvo", false},
      {"/home/ana/.local/opt/ruvo", false},
      {"/Applications/Ruvo.app", false},
      {"/home/ana/build/app", false},
  };
  for (const auto& [folder, shared] : cases) EXPECT_EQ(is_shared_folder(folder), shared) << folder;
}

}  // namespace
}  // namespace ruvo::updates
