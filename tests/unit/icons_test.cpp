// The icon files of the bundle: each one a well-formed file of its format and size.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened is a non-fatal failure, so the caller goes on with an empty vector.
// The first at() on it then throws std::out_of_range, which ends the test.
Bytes read_icon(const std::string& name) {
  std::ifstream file(std::string(RUVO_SOURCE_DIR) + "/icons/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads four bytes, most significant first: 00 00 01 00 gives 256. Each shifted byte is widened to
// unsigned first, because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t big_endian(const Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
         std::uint32_t{bytes.at(at + 2)} << 8 | bytes.at(at + 3);
}

std::uint32_t little_endian(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  // Starts at the last byte, which is the most significant here: 28 00 00 00 gives 0x28, that is
  // 40.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

const Bytes png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The length test has to come first, as std::equal would otherwise read past the end of a short
// file.
bool starts_with(const Bytes& bytes, std::size_t at, const Bytes& prefix) {
  return bytes.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin() + at);
}

// Checks the signature, the header chunk and that the chunks run to an IEND; returns the size.
std::uint32_t check_png(const Bytes& png, std::size_t at = 0, std::size_t end = 0) {
  // Zero stands for the end of the vector. A caller with an image inside a larger file passes a
  // position in that file, not a length.
  if (end == 0) end = png.size();
  EXPECT_TRUE(starts_with(png, at, png_signature));
  EXPECT_TRUE(starts_with(png, at + 12, {'I', 'H', 'D', 'R'}));
  // The header data starts 16 bytes in, after 8 of signature, 4 of chunk length and 4 of chunk
  // type.
  const std::uint32_t width = big_endian(png, at + 16);
  EXPECT_EQ(big_endian(png, at + 20), width) << "square";
  EXPECT_EQ(png.at(at + 24), 8) << "8 bits a channel";
  EXPECT_EQ(png.at(at + 25), 6) << "RGBA";
  std::size_t chunk = at + png_signature.size();
  std::string type;
  // A chunk is its data plus 12 bytes for length, type and checksum, so the smallest one must
  // still fit before its fields are read.
  while (chunk + 12 <= end) {
    const std::uint32_t length = big_endian(png, chunk);
    type.assign(png.begin() + chunk + 4, png.begin() + chunk + 8);
    // A length that runs past the image puts chunk beyond end, so the loop stops and the
    // comparison with end fails. An IEND without data moves it by exactly 12.
    chunk += 12 + std::size_t{length};
    if (type == "IEND") break;
  }
  EXPECT_EQ(type, "IEND");
  EXPECT_EQ(chunk, end) << "chunks fill the image exactly";
  return width;
}

TEST(IconsTest, png_files_are_rgba_of_their_size) {
  const struct {
    std::string name;
    std::uint32_t size;
  } files[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256},
               {"icon.png", 512}};
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(check_png(read_icon(name)), size);
  }
}

TEST(IconsTest, icns_is_a_list_of_png_blocks) {
  const Bytes icns = read_icon("icon.icns");
  ASSERT_TRUE(starts_with(icns, 0, {'i', 'c', 'n', 's'}));
  // The second field of the header is the length of the whole file, these first 8 bytes included.
  ASSERT_EQ(big_endian(icns, 4), icns.size());
  std::vector<std::pair<std::string, std::uint32_t>> blocks;
  for (std::size_t at = 8; at < icns.size();) {
    const std::string type(icns.begin() + at, icns.begin() + at + 4);
    const std::uint32_t length = big_endian(icns, at + 4);
    // The length counts the block's own 8-byte header. A length of zero would also keep the loop
    // at the same place for ever.
    ASSERT_GT(length, 8u);
    ASSERT_LE(at + length, icns.size());
    SCOPED_TRACE(type);
    blocks.emplace_back(type, check_png(icns, at + 8, at + length));
    at += length;
  }
  EXPECT_EQ(blocks, (std::vector<std::pair<std::string, std::uint32_t>>{
                        {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}}));
}

TEST(IconsTest, ico_directory_points_at_whole_images) {
  const Bytes ico = read_icon("icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(little_endian(ico, 0, 2), 0u);
  EXPECT_EQ(little_endian(ico, 2, 2), 1u) << "icon, not cursor";
  const std::uint32_t count = little_endian(ico, 4, 2);
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The directory has a 6-byte header and 16 bytes for each entry, so the third entry starts at
    // 38.
    const std::size_t entry = 6 + 16 * i;
    // The size field is a single byte, which cannot hold 256, so a zero stands for it.
    const std::uint32_t size = ico.at(entry) == 0 ? 256 : ico.at(entry);
    EXPECT_EQ(ico.at(entry + 1) == 0 ? 256 : ico.at(entry + 1), size);
    const std::uint32_t length = little_endian(ico, entry + 8, 4);
    const std::uint32_t offset = little_endian(ico, entry + 12, 4);
    // The sum is made in std::size_t, because two large 32-bit values could wrap round to a small
    // one.
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    SCOPED_TRACE(size);
    if (starts_with(ico, offset, png_signature)) {
      EXPECT_EQ(check_png(ico, offset, offset + length), size);
    } else {
      // A bitmap: its info header, twice the height for the mask, 32 bits a pixel.
      EXPECT_EQ(little_endian(ico, offset, 4), 40u);
      EXPECT_EQ(little_endian(ico, offset + 4, 4), size);
      // For a 48 pixel icon the header says 96: 48 rows of colour and 48 of mask.
      EXPECT_EQ(little_endian(ico, offset + 8, 4), 2 * size);
      EXPECT_EQ(little_endian(ico, offset + 14, 2), 32u);
    }
    sizes.push_back(size);
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{256, 128, 64, 48, 32, 16}));
}

}  // namespace
}  // namespace ruvo
