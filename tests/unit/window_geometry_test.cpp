// Remembered window geometry: the state file's round trip, damaged files, atomic saving, and
// positions that no monitor shows any more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "services/window_geometry/window_geometry.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;

// A new temporary folder for one test, deleted with its contents when the object goes.
class Folder {
 public:
  Folder() {
    // `mkdtemp` writes the chosen name over the six X's, so it needs a string it may change.
    // `path` takes its own copy before `pattern` goes.
    std::string pattern = (fs::temp_directory_path() / "ruvo-geometry-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  // Makes the parent folders first, so `name` may be a nested path. Binary mode and a
  // `std::string` keep NUL bytes as given, and the stream closes at the end of its statement, so
  // the text can be read as soon as this returns.
  void write(const fs::path& name, const std::string& text) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << text;
  }
  // Paths relative to the folder, subfolders included. They are sorted because directory iteration
  // has no fixed order and callers compare the whole list.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      found.push_back(fs::relative(entry.path(), path).string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  fs::path path;
};

// Sets the position and size only; the state flags keep the defaults of `WindowGeometry`.
WindowGeometry at(int x, int y, int width, int height) {
  WindowGeometry geometry;
  geometry.x = x;
  geometry.y = y;
  geometry.width = width;
  geometry.height = height;
  return geometry;
}

TEST(WindowGeometryFile, lies_in_the_applications_configuration_folder) {
  EXPECT_EQ(geometry_file_path("/home/ana/.config", "org.example.Ruvo"),
            fs::path("/home/ana/.config/org.example.Ruvo/window-state.json"));
}

TEST(WindowGeometryFile, every_aspect_of_every_window_survives_a_round_trip) {
  // Has no position: x and y must come back absent, not as 0.
  WindowGeometry unplaced;
  unplaced.width = 640;
  unplaced.height = 480;
  unplaced.visible = false;
  // A negative x is an ordinary position on a monitor to the left of the main one.
  WindowGeometry maximized = at(-1920, 40, 1280, 800);
  maximized.maximized = true;
  maximized.decorated = false;
  // Takes the largest width and the smallest height allowed, so a limit that shut out its own
  // value would lose this window.
  WindowGeometry fullscreen = at(0, 0, max_window_side, min_window_side);
  fullscreen.fullscreen = true;
  const SavedGeometry cases[] = {
      {},
      {{"main", at(320, 140, 1280, 800)}},
      {{"main", maximized}, {"second", unplaced}, {"späť \"quoted\"", fullscreen}},
  };
  for (const SavedGeometry& saved : cases) {
    const std::string text = geometry_file_text(saved);
    auto parsed = parse_geometry_file(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value(), saved) << text;
  }
}

TEST(WindowGeometryFile, a_file_that_is_not_a_json_object_fails_as_a_whole) {
  const std::string whole = geometry_file_text({{"main", at(10, 20, 1280, 800)}});
  // "null", "42" and the quoted text are valid JSON but not objects, and half of a real file
  // stands for a write cut short. The length 12 in the last case keeps the NUL byte inside the
  // text.
  const std::string cases[] = {
      "", "{", "not json", "[]", "null", "42", "\"main\"", whole.substr(0, whole.size() / 2),
      std::string("{\"main\":\0{}}", 12),
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_geometry_file(text)) << text;
}

TEST(WindowGeometryFile, damaged_or_absurd_entries_are_left_out_and_the_rest_kept) {
  const struct {
    const char* entry;
    // Sizes must be whole numbers within the limits: 1280.5, "1280" and 1e300 are not, and
    // 18446744073709551615 would turn into -1 if forced into a signed integer. A flag of the wrong
    // type drops the whole entry instead of falling back to a default.
    bool kept;
  } cases[] = {
      {R"({"width":1280,"height":800})", true},
      {R"({"width":0,"height":0})", false},
      {R"({"width":1000000000,"height":1000000000})", false},
      {R"({"width":1280,"height":1000000000})", false},
      {R"({"width":-1280,"height":800})", false},
      {R"({"width":49,"height":800})", false},
      {R"({"width":1280.5,"height":800})", false},
      {R"({"width":"1280","height":800})", false},
      {R"({"width":1e300,"height":800})", false},
      {R"({"width":18446744073709551615,"height":800})", false},
      {R"({"height":800})", false},
      {R"({"width":1280,"height":800,"maximized":"yes"})", false},
      {R"({"width":1280,"height":800,"visible":1})", false},
      {R"([1280,800])", false},
      {R"(null)", false},
  };
  for (const auto& [entry, kept] : cases) {
    // A sound entry stands beside the tested one, to show that a bad entry does not take its
    // neighbours with it.
    const std::string text =
        std::string(R"({"good":{"width":300,"height":200},"tested":)") + entry + "}";
    auto parsed = parse_geometry_file(text);
    ASSERT_TRUE(parsed) << entry;
    EXPECT_EQ(parsed->contains("tested"), kept) << entry;
    EXPECT_TRUE(parsed->contains("good")) << entry;
  }
}

TEST(WindowGeometryFile, a_position_far_beyond_any_screen_is_dropped_and_the_size_kept) {
  const struct {
    const char* entry;
    // A position counts only as a pair: one coordinate that is missing, not a number or too large
    // makes the window unplaced. Unlike a bad size, this does not cost the entry.
    bool has_position;
  } cases[] = {
      {R"({"width":800,"height":600,"x":100,"y":-50})", true},
      {R"({"width":800,"height":600,"x":1000000000,"y":10})", false},
      {R"({"width":800,"height":600,"x":10,"y":"10"})", false},
      {R"({"width":800,"height":600,"x":10})", false},
  };
  for (const auto& [entry, has_position] : cases) {
    auto parsed = parse_geometry_file(std::string(R"({"main":)") + entry + "}");
    // Checked first because `at` throws when the key is absent.
    ASSERT_TRUE(parsed && parsed->contains("main")) << entry;
    const WindowGeometry& geometry = parsed->at("main");
    EXPECT_EQ(geometry.x.has_value() && geometry.y.has_value(), has_position) << entry;
    EXPECT_EQ(geometry.width, 800) << entry;
  }
}

TEST(WindowGeometryFile, reading_a_missing_damaged_or_unreadable_file_gives_no_saved_windows) {
  Folder folder;
  // Two MiB of spaces between braces is still a valid empty object, so the problem reported for
  // "huge.json" must come from its size and not from its syntax.
  const std::string huge(2 * 1024 * 1024, ' ');
  const struct {
    const char* name;
    std::string content;
    bool problem;
  } cases[] = {
      {"truncated.json", R"({"main":{"width":1280,"hei)", true},
      {"binary.json", std::string("\x89PNG\r\n\x1a\n\0\0", 10), true},
      {"huge.json", "{" + huge + "}", true},
      {"empty.json", "", true},
  };
  for (const auto& [name, content, problem] : cases) {
    folder.write(name, content);
    std::string seen;
    EXPECT_TRUE(read_geometry_file(folder.path / name, &seen).empty()) << name;
    // The caller gets an empty map in each of these cases; only the text in `seen` tells a damaged
    // file from one with nothing saved.
    EXPECT_EQ(!seen.empty(), problem) << name << ": " << seen;
  }
  std::string seen;
  // A missing file is no problem, as nothing has been saved yet, so `seen` stays empty.
  EXPECT_TRUE(read_geometry_file(folder.path / "missing.json", &seen).empty());
  EXPECT_EQ(seen, "");
  // A folder where the file should be cannot be read as one.
  fs::create_directory(folder.path / "folder.json");
  EXPECT_TRUE(read_geometry_file(folder.path / "folder.json", &seen).empty());
  EXPECT_NE(seen, "");
}

TEST(WindowGeometryFile, saving_replaces_the_file_whole_and_leaves_nothing_beside_it) {
  Folder folder;
  const fs::path path = geometry_file_path(folder.path, "org.example.Ruvo");
  const SavedGeometry first = {{"main", at(1, 2, 300, 400)}};
  const SavedGeometry second = {{"main", at(5, 6, 700, 800)}, {"other", at(0, 0, 100, 100)}};
  // The first pass also has to create the application's folder, and the second writes over an
  // existing file with different content.
  for (const SavedGeometry& saved : {first, second}) {
    ASSERT_TRUE(save_geometry_file(path, saved));
    EXPECT_EQ(read_geometry_file(path), saved);
  }
  // The list covers the whole tree, so a temporary file left behind by either save would show up
  // here.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{
                                "org.example.Ruvo", "org.example.Ruvo/window-state.json"}));
}

TEST(WindowGeometryFile, saving_where_no_folder_can_be_made_fails_with_the_path) {
  Folder folder;
  // A regular file where a parent folder is needed makes creating the folders fail, even for root,
  // whom permissions would not stop.
  folder.write("plain-file", "x");
  const fs::path path = folder.path / "plain-file" / "org.example.Ruvo" / "window-state.json";
  const Result<> saved = save_geometry_file(path, {});
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find((folder.path / "plain-file").string()), std::string::npos)
      << saved.error();
}

TEST(WindowGeometry, a_save_takes_only_the_aspects_asked_for) {
  WindowGeometry saved = at(10, 20, 300, 400);
  WindowGeometry current = at(50, 60, 700, 800);
  current.maximized = true;
  current.visible = false;
  current.decorated = false;
  current.fullscreen = true;
  using namespace geometry_aspect;
  const struct {
    // A bit mask: each set bit takes that aspect from `current`, and the rest stay as in `saved`.
    // With `size` alone, 10 and 20 stay while 700 and 800 come in.
    std::uint32_t aspects;
    WindowGeometry expected;
  } cases[] = {
      {0, saved},
      {all, current},
      {size, at(10, 20, 700, 800)},
      {position, at(50, 60, 300, 400)},
      {maximized | fullscreen,
       [&] {
         WindowGeometry expected = saved;
         expected.maximized = expected.fullscreen = true;
         return expected;
       }()},
      {visible | decorations,
       [&] {
         WindowGeometry expected = saved;
         expected.visible = expected.decorated = false;
         return expected;
       }()},
  };
  for (const auto& [aspects, expected] : cases) {
    EXPECT_EQ(merge_aspects(saved, current, aspects), expected) << aspects;
  }
}

TEST(WindowGeometry, a_position_whose_top_edge_no_monitor_shows_is_not_restored) {
  // A 1920 x 1080 monitor with a 1280 x 1024 one to its right, lower by 56.
  const std::vector<ScreenArea> monitors = {{0, 0, 1920, 1080}, {1920, 56, 1280, 1024}};
  const struct {
    const char* what;
    WindowGeometry geometry;
    // What decides is how much of the top edge shows. At x = -1216 a 1280 px wide window still
    // shows 64 px and is kept; at -1217 it shows 63 and is not. At (2000, 30) the top lies 26 px
    // above the second monitor, so the position goes although the lower part would be visible.
    bool kept;
  } cases[] = {
      {"inside the first", at(320, 140, 1280, 800), true},
      {"on the second", at(2000, 100, 1000, 700), true},
      {"across both", at(1500, 200, 1280, 800), true},
      {"mostly off the left, 64 px left", at(-1216, 100, 1280, 800), true},
      {"off the left but 63 px", at(-1217, 100, 1280, 800), false},
      {"right of every monitor", at(3200, 100, 800, 600), false},
      {"above the top", at(100, -40, 800, 600), false},
      {"below the bottom", at(100, 1060, 800, 600), false},
      {"top band in the second's gap", at(2000, 30, 800, 600), false},
      {"a monitor that was unplugged", at(-2500, 0, 1280, 800), false},
      {"far away", at(1'000'000, 1'000'000, 800, 600), false},
  };
  for (const auto& [what, geometry, kept] : cases) {
    const WindowGeometry checked = keep_on_screen(geometry, monitors);
    EXPECT_EQ(checked.x.has_value() && checked.y.has_value(), kept) << what;
    // Only the position is dropped; the size stays usable wherever the window is placed instead.
    EXPECT_EQ(checked.width, geometry.width) << what;
  }
  EXPECT_FALSE(keep_on_screen(at(0, 0, 800, 600), {}).x.has_value()) << "no monitor at all";
}

}  // namespace
}  // namespace ruvo
