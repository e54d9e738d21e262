/*
 * Checks the path helpers first as plain functions and then as commands called by a page. The
 * helpers work on text, so the sample paths need not exist on disk. Folder lookups take a
 * UserFolders value in place of the real session, and sample_folders supplies the same one to the
 * direct tests and to Fixture. The command test sends JSON arguments through the dispatch table
 * with the compiled permissions, so it covers argument checks and error texts as well as the path
 * results.
 */
#include "services/path/path_commands.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "page_calls.h"

namespace ruvo {
namespace {

// Normalizing keeps a trailing slash ("/a//b/" gives "/a/b/") and turns an empty result into ".".
// At the root, ".." has nowhere to go and is dropped, but in a relative path the leading ones
// stay: "../a/../../b" gives "../../b".
TEST(PathArithmetic, normalize_join_and_resolve) {
  const struct {
    std::string path;
    std::string normal;
  } normalize_cases[] = {
      {"", "."},          {"/", "/"},           {"a/./b/../c", "a/c"}, {"/a//b/", "/a/b/"},
      {"/../../x", "/x"}, {"../a/../../b", "../../b"}, {"a/..", "."},  {"./", "./"},
  };
  for (const auto& [path, normal] : normalize_cases) {
    EXPECT_EQ(path_normalize(path), normal) << path;
  }
  // Empty parts add nothing, and ".." removes the "b" of the part before it.
  EXPECT_EQ(path_join({"/a", "b/", "../c", ""}), "/a/c");
  // A later part that starts with a slash is appended by join, whereas resolve starts again from
  // it, as the "/ignored" case below shows.
  EXPECT_EQ(path_join({"a", "/b"}), "a/b");
  EXPECT_EQ(path_join({}), ".");

  // Unlike normalize, resolve drops the trailing slash; the root alone keeps its own.
  EXPECT_EQ(path_resolve({"/a/b", "../c/"}).value(), "/a/c");
  EXPECT_EQ(path_resolve({"/ignored", "/x", "y"}).value(), "/x/y");
  EXPECT_EQ(path_resolve({"/"}).value(), "/");
  // With no absolute part there is nothing to start from, so the result is an error and not a
  // guess at a folder.
  auto relative = path_resolve({"a", "b"});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "cannot resolve a relative path: pages have no working folder");
}

// A trailing slash is ignored, so "/a/b/" has the name "b" in "/a". The extension starts at the
// last dot of the name, unless that dot comes first: "archive.tar.gz" gives ".gz", ".bashrc" gives
// nothing, and "ends." gives ".".
TEST(PathArithmetic, dirname_basename_and_extname) {
  const struct {
    std::string path;
    std::string dirname;
    std::string basename;
    std::string extname;
  } cases[] = {
      {"/a/b/file.txt", "/a/b", "file.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"file", ".", "file", ""},
      {"/", "/", "", ""},
      {"", ".", "", ""},
      {"/a//b", "/a", "b", ""},
      {"/x/.bashrc", "/x", ".bashrc", ""},
      {"archive.tar.gz", ".", "archive.tar.gz", ".gz"},
      {"ends.", ".", "ends.", "."},
  };
  for (const auto& [path, dirname, basename, extname] : cases) {
    EXPECT_EQ(path_dirname(path), dirname) << path;
    EXPECT_EQ(path_basename(path), basename) << path;
    EXPECT_EQ(path_extname(path), extname) << path;
  }
  EXPECT_EQ(path_basename("/a/file.txt", ".txt"), "file");
  // The suffix is not removed when it is the whole name, as that would leave an empty one.
  EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt");
  EXPECT_TRUE(path_is_absolute("/a"));
  EXPECT_FALSE(path_is_absolute("a/b"));
  EXPECT_FALSE(path_is_absolute(""));
}

TEST(PathInside, keeps_a_page_inside_its_base_directory) {
  EXPECT_EQ(path_inside("/base", "").value(), "/base");
  EXPECT_EQ(path_inside("/base", "a/./b").value(), "/base/a/b");
  // A ".." is allowed as long as the path stays below the base: "a/../b" steps back to the base
  // and goes on to "b", while "a/../../b" below climbs one level too far.
  EXPECT_EQ(path_inside("/base", "a/../b").value(), "/base/b");
  // The texts quote the path as the page gave it, before normalizing. The NUL case needs the
  // explicit length 3, since a string built from the bare literal would end after "a".
  const struct {
    std::string path;
    std::string error;
  } refused[] = {
      {"/etc/passwd", "the path /etc/passwd must be relative to the base directory"},
      {"../secrets", "the path ../secrets leaves the base directory"},
      {"a/../../b", "the path a/../../b leaves the base directory"},
      {"..", "the path .. leaves the base directory"},
      {std::string("a\0b", 3), "a path cannot hold a NUL character"},
  };
  for (const auto& [path, error] : refused) {
    auto inside = path_inside("/base", path);
    ASSERT_FALSE(inside) << path;
    EXPECT_EQ(inside.error(), error);
  }
}

UserFolders sample_folders() {
  UserFolders folders;
  folders.home = "/home/ana";
  folders.config_home = "/xdg/config";
  folders.data_home = "";          // unset: the default under home
  folders.cache_home = "relative"; // relative: ignored
  folders.runtime_dir = "/run/user/1000";
  folders.temp = "/var/tmp";
  folders.resources = "/opt/ruvo";
  // The one special folder that is set; asking for another, such as video, takes the error path.
  folders.special[BaseDirectory::download] = "/home/ana/Descargas";
  return folders;
}

// An empty or relative variable falls back to the default under home, so data becomes
// /home/ana/.local/share and cache becomes /home/ana/.cache. The app variants add the identifier,
// and the log folder adds "logs" after it. Fonts need no special entry, as they are found under
// the data folder.
TEST(BaseDirectories, follow_the_xdg_folders_of_the_session) {
  const UserFolders folders = sample_folders();
  const struct {
    BaseDirectory directory;
    std::string path;
  } cases[] = {
      {BaseDirectory::home, "/home/ana"},
      {BaseDirectory::config, "/xdg/config"},
      {BaseDirectory::app_config, "/xdg/config/com.ruvo.app"},
      {BaseDirectory::data, "/home/ana/.local/share"},
      {BaseDirectory::local_data, "/home/ana/.local/share"},
      {BaseDirectory::app_data, "/home/ana/.local/share/com.ruvo.app"},
      {BaseDirectory::app_local_data, "/home/ana/.local/share/com.ruvo.app"},
      {BaseDirectory::app_log, "/home/ana/.local/share/com.ruvo.app/logs"},
      {BaseDirectory::cache, "/home/ana/.cache"},
      {BaseDirectory::app_cache, "/home/ana/.cache/com.ruvo.app"},
      {BaseDirectory::runtime, "/run/user/1000"},
      {BaseDirectory::temp, "/var/tmp"},
      {BaseDirectory::resource, "/opt/ruvo"},
      {BaseDirectory::download, "/home/ana/Descargas"},
      {BaseDirectory::font, "/home/ana/.local/share/fonts"},
  };
  for (const auto& [directory, path] : cases) {
    auto resolved = base_directory(directory, folders, "com.ruvo.app");
    // The streamed text is evaluated when the check fails, so error() is not asked of a successful
    // result.
    ASSERT_TRUE(resolved) << static_cast<int>(directory) << ": " << resolved.error();
    EXPECT_EQ(resolved.value(), path) << static_cast<int>(directory);
  }
  auto missing = base_directory(BaseDirectory::video, folders, "com.ruvo.app");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the user has no Videos folder");
  // A copy, so that clearing the runtime folder leaves the shared sample as it was. This folder
  // has no default under home, hence the error.
  UserFolders no_runtime = folders;
  no_runtime.runtime_dir.clear();
  EXPECT_EQ(base_directory(BaseDirectory::runtime, no_runtime, "x").error(),
            "the session has no runtime folder");
}

struct Fixture {
  AppConfig config = config::compiled_config().value();
  // Built from two fields of config, which must therefore be declared above it.
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};

  Fixture() { add_path_commands(dispatch, [] { return sample_folders(); }, "com.ruvo.app"); }

  // Suits commands that reply before dispatch returns; without a reply the result is a failed
  // Answer holding "no answer".
  Answer call(const std::string& command, nlohmann::json args) {
    return testing::call_from_page(dispatch, command, std::move(args));
  }
};

// A null "path" counts as an absent one, and both give the base folder itself. Directories are
// passed by number: an unknown number and a name such as "AppConfig" fail with different texts.
// Errors in the arguments carry the "invalid args" prefix, while errors from the path helpers
// reach the page unchanged.
TEST(PathCommands, answer_pages_and_refuse_bad_input_with_a_text) {
  Fixture fixture;
  const struct {
    std::string command;
    nlohmann::json args;
    bool ok;
    nlohmann::json value;
  } cases[] = {
      {"resolve_directory", {{"directory", 13}}, true, "/xdg/config/com.ruvo.app"},
      {"resolve_directory", {{"directory", 14}, {"path", "db/x.json"}}, true,
       "/home/ana/.local/share/com.ruvo.app/db/x.json"},
      {"resolve_directory", {{"directory", 13}, {"path", nullptr}}, true, "/xdg/config/com.ruvo.app"},
      {"resolve_directory", {{"directory", 13}, {"path", "../../.ssh/id_rsa"}}, false,
       "the path ../../.ssh/id_rsa leaves the base directory"},
      {"resolve_directory", {{"directory", 13}, {"path", "/etc/passwd"}}, false,
       "the path /etc/passwd must be relative to the base directory"},
      {"resolve_directory", {{"directory", 99}}, false,
       "invalid args `directory` for command `resolve_directory`: unknown base directory 99"},
      {"resolve_directory", {{"directory", "AppConfig"}}, false,
       "invalid args `directory` for command `resolve_directory`: expected a base directory "
       "number"},
      {"resolve_directory", nlohmann::json::object(), false,
       "invalid args `directory` for command `resolve_directory`: missing required key directory"},
      {"resolve", {{"paths", {"/a", "b"}}}, true, "/a/b"},
      {"resolve", {{"paths", {"a", "b"}}}, false,
       "cannot resolve a relative path: pages have no working folder"},
      {"resolve", {{"paths", {"/a", 5}}}, false,
       "invalid args `paths` for command `resolve`: expected a list of strings"},
      {"join", {{"paths", {"a", "../b"}}}, true, "b"},
      {"normalize", {{"path", "/a/./b/.."}}, true, "/a"},
      {"normalize", {{"path", std::string("/a\0b", 4)}}, false,
       "invalid args `path` for command `normalize`: a path cannot hold a NUL character"},
      {"dirname", {{"path", "/a/b"}}, true, "/a"},
      {"dirname", {{"path", 3}}, false, "invalid args `path` for command `dirname`: expected a string"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, true, "b"},
      {"basename", nlohmann::json::array(), false,
       "invalid args `path` for command `basename`: missing required key path"},
      {"extname", {{"path", "/a/b.txt"}}, true, ".txt"},
      {"is_absolute", {{"path", "a"}}, true, false},
  };
  for (const auto& [command, args, ok, value] : cases) {
    // The prefix makes this the key under which the permission data grants the command, so a call
    // refused there would show up as a wrong text here.
    const Answer answer = fixture.call("plugin:path|" + command, args);
    EXPECT_EQ(answer.ok, ok) << command << " " << args.dump() << " -> " << answer.value.dump();
    EXPECT_EQ(answer.value, value) << command << " " << args.dump();
  }
}

}  // namespace
}  // namespace ruvo
