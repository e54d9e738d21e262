/*
 * Drives the image commands as a page would, through CommandDispatch, with a temporary resource
 * folder and a tiny decoder that works on three bytes. Each test builds its own Fixture, so the
 * resource table starts empty and the list of decoded data holds just that test's calls. Making an
 * image answers an id, and `rgba` and `size` find the image again in the same table by that id.
 * Refusals are compared as exact texts, and the table size or the decoded list shows whether a
 * refused call left a trace.
 */
#include "services/image/image_commands.h"

#include <gtest/gtest.h>

#include "config/compiled_config.h"
#include "page_calls.h"
#include "tests/support/test_files.h"

namespace ruvo {
namespace {

using nlohmann::json;

// Decodes "data" of the form {width, height, fill byte} and records what it was given.
struct Fixture {
  AppConfig config = config::compiled_config().value();
  // Members are initialised in the order of their declaration and this one reads config, so config
  // has to stay above it.
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};
  ResourceTable table;
  test::TempDir folder;
  std::vector<std::vector<std::uint8_t>> decoded;

  Fixture() {
    std::filesystem::create_directories(folder.path() / "icons");
    // A file that the decoder below accepts: 2 wide, 1 high and each byte 7.
    test::write_file(folder.path() / "icons" / "mark.png", std::string("\x02\x01\x07", 3));
    // Both callbacks capture this, so a Fixture must stay where it was built; a copy or a move
    // would leave them pointing at the old one.
    add_image_commands(dispatch, {.table_of = [this](const PageCall&) { return &table; },
                                  .decode = [this](const std::vector<std::uint8_t>& data,
                                                   std::uint32_t max_side) -> Result<Image> {
                                    // Recorded before the checks, so data that is then refused
                                    // counts as having reached the decoder too.
                                    decoded.push_back(data);
                                    if (data.size() != 3) return failure("not an image");
                                    if (data[0] > max_side) return failure("too large");
                                    // The bytes {3, 2, 9} give an image of 3 by 2 with 3 * 2 * 4 =
                                    // 24 bytes, each of them 9.
                                    return Image{data[0], data[1],
                                                 std::vector<std::uint8_t>(data[0] * data[1] * 4u, data[2])};
                                  },
                                  .resource_dir = folder.path()});
  }
  Answer call(const std::string& command, json args) {
    return testing::call_from_page(dispatch, "plugin:image|" + command, std::move(args));
  }
};

TEST(ImageCommands, new_keeps_the_pixels_and_answers_an_id_that_reads_them_back) {
  Fixture fixture;
  // Two pixels of four channels: 2 * 1 * 4 = 8 bytes, all different, so that a swapped or lost
  // byte would show in the answer.
  const json rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  const Answer made = fixture.call("new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made.ok) << made.value.dump();
  EXPECT_EQ(fixture.call("rgba", {{"rid", made.value}}).value, rgba);
  EXPECT_EQ(fixture.call("size", {{"rid", made.value}}).value, json({{"width", 2}, {"height", 1}}));
}

TEST(ImageCommands, bad_pixels_and_sizes_are_refused_and_nothing_is_kept) {
  Fixture fixture;
  // Each row breaks one rule, and the text names the argument at fault. A 1 by 1 image takes
  // exactly 4 bytes, so both 3 and 8 are refused. With a height of 4097 the 4 bytes are too few as
  // well, yet the answer is about the height: the sides are judged before the byte count.
  const struct {
    json args;
    std::string text;
  } cases[] = {
      {{{"width", 1}, {"height", 1}}, "invalid args `rgba` for command `new`: missing required key rgba"},
      {{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: 3 bytes, not 4 (4 for each pixel)"},
      {{{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: a byte is 0 to 255, not 256"},
      {{{"rgba", {1, 2, 3, "4"}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: expected a list of bytes, found string \"4\""},
      {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: expected a list of bytes, found string \"AAAA\""},
      {{{"rgba", {1, 2, 3, 4}}, {"width", 0}, {"height", 1}},
       "invalid args `width` for command `new`: expected 1 to 4096 pixels"},
      {{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 4097}},
       "invalid args `height` for command `new`: expected 1 to 4096 pixels"},
      {{{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: 8 bytes, over the limit of 4"},
  };
  for (const auto& [args, text] : cases) {
    const Answer answer = fixture.call("new", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_EQ(answer.value, text) << args.dump();
  }
  // Checked once after all rows, since a single image kept by any of them would leave the count
  // above zero.
  EXPECT_EQ(fixture.table.size(), 0u);
}

TEST(ImageCommands, from_bytes_decodes_and_passes_on_the_decoders_failure) {
  Fixture fixture;
  const Answer made = fixture.call("from_bytes", {{"bytes", {3, 2, 9}}});
  ASSERT_TRUE(made.ok) << made.value.dump();
  EXPECT_EQ(fixture.call("size", {{"rid", made.value}}).value, json({{"width", 3}, {"height", 2}}));
  // The decoder's own text arrives unchanged, while an argument of the wrong type gets the
  // command's "invalid args" text.
  EXPECT_EQ(fixture.call("from_bytes", {{"bytes", {1, 2}}}).value, "not an image");
  EXPECT_EQ(fixture.call("from_bytes", {{"bytes", json::object()}}).value,
            "invalid args `bytes` for command `from_bytes`: expected a list of bytes, found map");
  // The one entry is the image of the first call; the two failures added none.
  EXPECT_EQ(fixture.table.size(), 1u);
}

TEST(ImageCommands, from_path_reads_only_inside_the_resource_folder) {
  Fixture fixture;
  // This file is a valid image for the decoder, so a path that escaped the folder would succeed
  // and be noticed. Its name is derived from the temporary folder's, which keeps it apart from
  // other runs.
  test::write_file(fixture.folder.path().parent_path() / (fixture.folder.path().filename().string() + "-outside.png"),
                   std::string("\x01\x01\x01", 3));
  // The link itself lies inside the folder and its path has no "..", so only following it shows
  // that it leads out.
  std::filesystem::create_symlink("/etc/passwd", fixture.folder.path() / "link.png");
  const std::string outside = "../" + fixture.folder.path().filename().string() + "-outside.png";
  // What counts is where a path ends, not how it is written: ".." is accepted while it stays
  // inside, and so is an absolute path into the folder. The folder itself, ".", is refused with
  // the same text as a path outside.
  const struct {
    std::string path;
    bool read;
  } cases[] = {
      {"icons/mark.png", true},
      {"icons/../icons/mark.png", true},
      {(fixture.folder.path() / "icons/mark.png").string(), true},
      {outside, false},
      {"/etc/passwd", false},
      {"link.png", false},
      {"../../../../etc/passwd", false},
      {".", false},
  };
  for (const auto& [path, read] : cases) {
    const Answer answer = fixture.call("from_path", {{"path", path}});
    EXPECT_EQ(answer.ok, read) << path << ": " << answer.value.dump();
    if (!read) {
      EXPECT_EQ(answer.value, "the image path " + path + " is outside the program's resource folder")
          << path;
    }
  }
  // Only the three reads inside the folder reached the decoder.
  EXPECT_EQ(fixture.decoded.size(), 3u);
  // The file lies beside the temporary folder, not in it, so it is removed by name.
  std::filesystem::remove(fixture.folder.path().parent_path() /
                          (fixture.folder.path().filename().string() + "-outside.png"));
}

TEST(ImageCommands, reading_an_image_needs_the_id_of_an_image_of_this_window) {
  Fixture fixture;
  EXPECT_EQ(fixture.call("rgba", {{"rid", 12}}).value,
            "resource id 12 is not open in this window (expected an image)");
  // Empty braces make a null json value rather than an object, and the answer still speaks of a
  // missing key.
  EXPECT_EQ(fixture.call("size", {}).value,
            "invalid args `rid` for command `size`: missing required key rid");
}

}  // namespace
}  // namespace ruvo
