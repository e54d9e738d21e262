/*
 * Checks the updater's readers of text on literal input, with no transfer made: JSON manifests,
 * RFC 3339 times, base64, Content-Length values and header names. The tests call free functions
 * and share nothing but one constant manifest entry, so they can run in any order. The manifest,
 * time and base64 readers give either a value or an error text, and the table loops check ok()
 * before they read either side. Error wording is compared too in the manifest and base64 tables,
 * so rewording a message there breaks a test.
 */
#include <gtest/gtest.h>

#include "updates/base64.h"
#include "updates/http_client.h"
#include "updates/manifest.h"
#include "updates/rfc3339.h"
#include "updates/update_texts.h"

namespace ruvo::updates {
namespace {

using nlohmann::json;

// A complete platform entry, so a row that embeds it can fail only for what the row itself
// changes. nlohmann turns a braced list into an object when each element is a pair that starts
// with a string; otherwise it becomes an array.
const json entry = {{"url", "https://p.example/a.tgz"}, {"signature", "c2ln"}};

// Covers both manifest forms: packages under `platforms`, or one `url` and `signature` at the top
// level. A null member counts as absent, so `platforms` set to null still selects the top-level
// form.
TEST(UpdateManifest, reads_valid_manifests) {
  const struct {
    const char* name;
    json manifest;
    // The version as to_string() writes it: every leading v is dropped, while the pre-release and
    // build parts stay, so vvv2.1.0-rc.1+b gives 2.1.0-rc.1+b.
    const char* version;
  } cases[] = {
      {"version", {{"version", "2.1.0"}, {"platforms", {{"k", entry}}}}, "2.1.0"},
      {"name for version", {{"name", "2.1.0"}, {"platforms", {{"k", entry}}}}, "2.1.0"},
      {"leading v's", {{"version", "vvv2.1.0-rc.1+b"}, {"platforms", {{"k", entry}}}},
       "2.1.0-rc.1+b"},
      {"dynamic", {{"version", "2.1.0"}, {"url", "https://p/x"}, {"signature", "s"}}, "2.1.0"},
      {"nulls", {{"version", "2.1.0"}, {"notes", nullptr}, {"pub_date", nullptr},
                 {"platforms", nullptr}, {"url", "https://p/x"}, {"signature", "s"}}, "2.1.0"},
      {"unknown members", {{"version", "2.1.0"}, {"extra", 1},
                           {"platforms", {{"k", {{"url", "https://p/x"}, {"signature", "s"},
                                                 {"size", 3}}}}}}, "2.1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = read_manifest(c.manifest);
    // ASSERT leaves the whole test at the first bad row, because the next line needs a manifest to
    // read.
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->version.to_string(), c.version);
  }
}

// A release server may name its packages with any escapes: the URL is taken as written.
TEST(UpdateManifest, keeps_package_urls_with_any_escapes_as_written) {
  // A reader that decoded or checked escapes would stumble here: %zz has no hex digits, a closing
  // % has nothing after it, %ED alone is not UTF-8, and %00 is a NUL byte.
  for (const std::string url : {"https://p.example/ruvo%zz.tar.gz", "https://p.example/p?q=100%",
                                "https://p.example/p#frag%", "https://p.example/p?name=art%EDculo",
                                "https://p.example/%00.tar.gz"}) {
    SCOPED_TRACE(url);
    const json static_form = {{"version", "2.1.0"},
                              {"platforms", {{"k", {{"url", url}, {"signature", "s"}}}}}};
    auto from_platforms = read_manifest(static_form);
    ASSERT_TRUE(from_platforms.ok()) << from_platforms.error();
    EXPECT_EQ(from_platforms->platforms->at("k").url, url);
    // The same URL goes through the top-level form, which ends up in `package` instead of the
    // `platforms` map, so both paths are held to the rule.
    auto dynamic = read_manifest({{"version", "2.1.0"}, {"url", url}, {"signature", "s"}});
    ASSERT_TRUE(dynamic.ok()) << dynamic.error();
    EXPECT_EQ(dynamic->package.url, url);
  }
}

TEST(UpdateManifest, rejects_invalid_manifests_with_a_reason) {
  const struct {
    const char* name;
    json manifest;
    // A std::string, not a char pointer, because the loop calls ends_with and substr on it.
    std::string error;  // exact, or a prefix when it ends with '*'
  } cases[] = {
      {"no version", {{"platforms", {{"k", entry}}}}, "missing field `version`"},
      {"uppercase V", {{"version", "V2.1.0"}, {"platforms", {{"k", entry}}}}, "*"},
      {"no patch", {{"version", "2.1"}, {"platforms", {{"k", entry}}}},
       "unexpected end of input while parsing patch version number"},
      {"version not text", {{"version", 2}, {"platforms", {{"k", entry}}}}, "invalid type*"},
      {"dynamic without url", {{"version", "2.1.0"}, {"signature", "s"}},
       std::string(missing_url_text)},
      {"dynamic without signature", {{"version", "2.1.0"}, {"url", "https://p/x"}},
       std::string(missing_signature_text)},
      {"bad pub_date", {{"version", "2.1.0"}, {"pub_date", "yesterday"}, {"url", "https://p/x"},
                        {"signature", "s"}}, "invalid value for `pub_date`: *"},
      {"entry without signature",
       {{"version", "2.1.0"}, {"platforms", {{"k", {{"url", "https://p/x"}}}}}},
       "missing field `signature` in `platforms.k`"},
      {"entry url not a URL",
       {{"version", "2.1.0"}, {"platforms", {{"k", {{"url", "p/x"}, {"signature", "s"}}}}}},
       "invalid value for `url`: *"},
      {"platforms not an object", {{"version", "2.1.0"}, {"platforms", json::array()}},
       "invalid type for `platforms`*"},
      {"notes not text", {{"version", "2.1.0"}, {"notes", 3}, {"platforms", {{"k", entry}}}},
       "invalid type for `notes`*"},
      {"not an object", json::array(), "invalid type*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = read_manifest(c.manifest);
    ASSERT_FALSE(manifest.ok());
    // The star is cut off before comparing, so "invalid type*" asks for the prefix "invalid type".
    // A lone "*" leaves an empty prefix, which accepts any message and checks only that the
    // manifest is refused.
    if (c.error.ends_with('*')) {
      EXPECT_TRUE(manifest.error().starts_with(c.error.substr(0, c.error.size() - 1)))
          << manifest.error();
    } else {
      EXPECT_EQ(manifest.error(), c.error);
    }
  }
}

TEST(Rfc3339, reads_offsets_and_fractions) {
  const struct {
    const char* text;
    // Seconds since the epoch with the offset already taken off: 14:00 at +02:00 and 06:30 at
    // -05:30 are both 12:00 UTC, hence the same number in three rows.
    long long utc;
    int offset_minutes;
  } cases[] = {
      {"2024-05-01T12:00:00Z", 1714564800, 0},
      {"2024-05-01T14:00:00+02:00", 1714564800, 120},
      {"2024-05-01t06:30:00.123456789-05:30", 1714564800, -330},
      {"2024-02-29 12:00:00z", 1709208000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->utc.time_since_epoch().count(), c.utc);
    EXPECT_EQ(parsed->offset.count(), c.offset_minutes);
  }
  // The fraction is kept apart from the whole seconds, in nanoseconds: .5 becomes 500000000, not
  // 5.
  EXPECT_EQ(parse_rfc3339("2024-05-01T06:30:00.5Z")->fraction.count(), 500000000);
}

// Calendar and form are both strict: 30 February, 29 February of a common year, hour 24, a
// one-digit month, an offset without its colon, a trailing space and a point without digits all
// fail.
TEST(Rfc3339, rejects_what_is_not_rfc3339) {
  for (const char* text : {"2024-05-01", "2024-05-01T12:00:00", "2024-02-30T12:00:00Z",
                           "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-5-01T12:00:00Z",
                           "2024-05-01T12:00:00+0200", "2024-05-01T12:00:00Z ", "",
                           "2024-05-01T12:00:00.Z"}) {
    SCOPED_TRACE(text);
    auto parsed = parse_rfc3339(text);
    ASSERT_FALSE(parsed.ok());
    // Only the presence of a reason is checked, so these messages may be reworded freely.
    EXPECT_FALSE(parsed.error().empty());
  }
}

TEST(Base64, decodes_only_canonical_standard_base64) {
  EXPECT_EQ(decode_base64("aGk=").value(), (std::vector<std::uint8_t>{'h', 'i'}));
  // Empty text is a success with no bytes, not an error.
  EXPECT_TRUE(decode_base64("").value().empty());
  const struct {
    const char* text;
    // Symbols are given as unsigned byte values (\xe9 is 233, even where char is signed) and
    // offsets count from zero. In "aGl=" the l stands for 37, binary 100101, whose last two bits
    // belong to no byte and must be zero; k, 36, passes. A foreign symbol is named even when the
    // length is wrong too, as with the newline at offset 4.
    const char* error;
  } cases[] = {
      {"aGk", "Invalid input length"},
      {"aGl=", "Invalid last symbol 108, offset 2."},
      {"aG k", "Invalid symbol 32, offset 2."},
      {"aGk-", "Invalid symbol 45, offset 3."},
      {"a===", "Invalid padding"},
      {"aG=k", "Invalid symbol 107, offset 3."},
      {"aGk=\n", "Invalid symbol 10, offset 4."},
      {"aGk\xe9", "Invalid symbol 233, offset 3."},
      {"aGk=\x80", "Invalid symbol 128, offset 4."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = decode_base64(c.text);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Base64, encodes_every_byte_with_padding_and_nothing_after_it) {
  EXPECT_EQ(encode_base64(""), "");
  EXPECT_EQ(encode_base64("hi"), "aGk=");
  // The length is passed because the literal holds a NUL; without it the view would end after \xff
  // and the result would be "/w==".
  EXPECT_EQ(encode_base64(std::string_view("\xff\x00", 2)), "/wA=");
  std::string every_byte;
  // The counter is an int so that it can reach 256; an unsigned char would wrap to 0 and the loop
  // would never end.
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const auto decoded = decode_base64(encode_base64(every_byte)).value();
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), every_byte);
}

TEST(ContentLength, is_an_unsigned_decimal_with_an_optional_plus) {
  EXPECT_EQ(parse_content_length("1048576"), 1048576u);
  EXPECT_EQ(parse_content_length("+12"), 12u);
  EXPECT_EQ(parse_content_length("0"), 0u);
  // The last value is 2^64, one more than 64 bits hold: it must give nullopt, not wrap to 0, which
  // is a valid length of its own.
  for (const char* value : {"", "+", "-1", "12a", "0x10", " 12", "1e3", "++1",
                            "18446744073709551616"}) {
    EXPECT_EQ(parse_content_length(value), std::nullopt) << value;
  }
  EXPECT_EQ(standard_reason_phrase(404), "Not Found");
}

// The name must end right at the colon: a longer name, a space before the colon or a missing colon
// is no match.
TEST(HeaderName, matches_the_whole_name_before_the_colon_in_any_case) {
  const struct {
    const char* header;
    const char* name;
    bool named;
  } cases[] = {
      {"Accept: */*", "Accept", true},
      {"aCCEPT:*/*", "Accept", true},
      {"Content-Length: 5\r\n", "content-length", true},
      {"Accept-Language: de", "Accept", false},
      {"Accep: x", "Accept", false},
      {"Accept : x", "Accept", false},
      {"Accept", "Accept", false},
      {"X-Accept: y", "Accept", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_header_named(c.header, c.name), c.named) << c.header << " / " << c.name;
  }
}

}  // namespace
}  // namespace ruvo::updates
