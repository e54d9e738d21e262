/*
 * Checks how a suggested file name becomes the name of a saved download. One function reduces the
 * suggestion to a single plain name, a second adds a number when that name is taken, and a third
 * makes the temporary name used beside it. The tests also combine them, since a shortened name
 * must leave room for its number and a temporary name must not survive the cleaning unchanged.
 */
#include "web_features/download_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo {
namespace {

struct NameCase {
  std::string suggested;
  std::string saved_as;
};

// Only the part after the last slash or backslash counts, so "/etc/" leaves nothing and falls back
// to "descarga". Leading dots and outer spaces go, and each control character becomes one
// underscore.
TEST(DownloadName, keeps_one_harmless_name_of_any_suggestion) {
  // The row with an embedded NUL passes its length of 12, because a plain literal would end after
  // "nul".
  const std::vector<NameCase> cases = {
      {"report.pdf", "report.pdf"},
      {"Informe anual 2025.docx", "Informe anual 2025.docx"},
      {"ñandú.txt", "ñandú.txt"},
      {"../../x", "x"},
      {"/etc/x", "x"},
      {"/etc/", "descarga"},
      {"..\\..\\windows\\x.exe", "x.exe"},
      {"a/../../b.txt", "b.txt"},
      {"..", "descarga"},
      {".", "descarga"},
      {"", "descarga"},
      {"   ", "descarga"},
      {".bashrc", "bashrc"},
      {"...hidden.txt", "hidden.txt"},
      {"  spaced name.txt  ", "spaced name.txt"},
      {"line\nbreak.txt", "line_break.txt"},
      {"tab\tand\rreturn\x7f.txt", "tab_and_return_.txt"},
      {std::string("nul\0byte.txt", 12), "nul_byte.txt"},
      {"evil.txt.ruvo-partial", "evil.txt"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.saved_as) << "suggested: " << c.suggested;
  }
}

// The limit is 200 bytes, not characters, and includes the extension.
TEST(DownloadName, shortens_long_names_keeping_the_extension_and_whole_characters) {
  const std::string long_ascii = std::string(300, 'a') + ".pdf";
  const std::string ascii = safe_download_name(long_ascii);
  EXPECT_LE(ascii.size(), 200u);
  EXPECT_EQ(ascii.substr(ascii.size() - 4), ".pdf");

  std::string long_utf8;
  for (int i = 0; i < 150; ++i) long_utf8 += "ñ";  // two bytes each
  const std::string utf8 = safe_download_name(long_utf8 + ".txt");
  EXPECT_LE(utf8.size(), 200u);
  EXPECT_EQ(utf8.substr(utf8.size() - 4), ".txt");
  // Every character before the extension is still a whole "ñ".
  const std::string stem = utf8.substr(0, utf8.size() - 4);
  // With ".txt" taken off, at most 196 bytes remain, or 98 two-byte letters. An odd size would
  // mean that the cut went through a letter.
  EXPECT_EQ(stem.size() % 2, 0u);
  for (std::size_t i = 0; i < stem.size(); i += 2) EXPECT_EQ(stem.substr(i, 2), "ñ");

  // The numbered form of a shortened name still fits in a file name.
  EXPECT_LT(numbered_download_name(ascii, 9999).size(), 255u - 30u);
}

struct NumberCase {
  std::string name;
  int n;
  std::string numbered;
};

// Number 0 leaves the name alone. ".tar.gz" is kept together as one extension, while in
// "photo.final.jpg" only ".jpg" counts as one.
TEST(DownloadName, numbers_a_taken_name_before_its_extension) {
  const std::vector<NumberCase> cases = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"README", 2, "README (2)"},
      {"data.tar.gz", 1, "data (1).tar.gz"},
      {"photo.final.jpg", 1, "photo.final (1).jpg"},
      {"bashrc.", 1, "bashrc (1)."},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(numbered_download_name(c.name, c.n), c.numbered) << c.name << " #" << c.n;
  }
}

// A page could suggest a name in the temporary form. Since cleaning changes every such name here,
// a finished download cannot land on a partial file, and the differing numbers keep two partial
// files of one name apart.
TEST(DownloadName, partial_files_are_hidden_and_never_a_final_name) {
  const std::vector<std::string> names = {"report.pdf", "x", "data.tar.gz"};
  for (const std::string& name : names) {
    const std::string partial = partial_download_name(name, 7);
    EXPECT_EQ(partial.front(), '.') << partial;
    EXPECT_TRUE(is_partial_download_name(partial)) << partial;
    EXPECT_FALSE(is_partial_download_name(name)) << name;
    EXPECT_NE(safe_download_name(partial), partial) << partial;
    EXPECT_NE(partial_download_name(name, 8), partial);
  }
}

}  // namespace
}  // namespace ruvo
