// Semantic versions: what parses, and the order updates are decided by.
#include <gtest/gtest.h>

#include "base/semver.h"

namespace ruvo {
namespace {

// Parses a version the test expects to be valid. A failure is recorded with the text and the
// parser's error, and a default version is returned so that the test goes on without reading a
// missing value.
SemVer parsed(std::string_view text) {
  auto version = parse_semver(text);
  EXPECT_TRUE(version) << text << ": " << (version ? "" : version.error());
  return version ? std::move(version).value() : SemVer{};
}

TEST(SemVerTest, parses_parts) {
  // The first hyphen opens the pre-release part, while the one in "x-y" belongs to its identifier.
  // Identifiers stay text, so "007" keeps its zeros and the version prints back unchanged.
  const SemVer version = parsed("12.0.345-rc.1.x-y+build.007");
  EXPECT_EQ(version.major, 12u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.patch, 345u);
  EXPECT_EQ(version.pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(version.build, (std::vector<std::string>{"build", "007"}));
  EXPECT_EQ(version.to_string(), "12.0.345-rc.1.x-y+build.007");
  // The largest 64-bit unsigned value still parses; one more must be an error, as the next test
  // checks, and not wrap round to 0.
  EXPECT_EQ(parsed("18446744073709551615.0.0").major, 18446744073709551615u);
}

TEST(SemVerTest, rejects_malformed_versions) {
  for (const std::string_view text :
       {"", "2", "2.0", "2.0.", ".0.2", "2..2", "2.0.2.1", "v2.0.2", " 2.0.2", "2.0.2 ",
        "02.0.2", "2.00.2", "2.0.02", "2.0.x", "-1.0.0", "2.0.2-", "2.0.2+", "2.0.2-rc..1",
        "2.0.2-01", "2.0.2-rc_1", "2.0.2+b+c", "2.0.2+b..c", "18446744073709551616.0.0",
        "2.0.2\n"}) {
    const auto version = parse_semver(text);
    EXPECT_FALSE(version) << '"' << text << '"';
    if (!version) {
      EXPECT_FALSE(version.error().empty());
    }
  }
}

// A numeric pre-release identifier may not start with a zero, so "-01" is refused above, but build
// identifiers may. A lone 0, as in "-0.3.7", is fine in either place.
TEST(SemVerTest, build_metadata_may_have_leading_zeros) {
  EXPECT_TRUE(parse_semver("2.0.2+001"));
  EXPECT_TRUE(parse_semver("2.0.2-0.3.7"));
}

TEST(SemVerTest, orders_by_precedence_then_build_metadata) {
  // Ascending; each is strictly below the next.
  const std::string_view ascending[] = {
      "0.9.9",         "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.0+1",
      "1.0.0+2",       "1.0.0+10",     "1.0.0+10.a",    "1.0.0+a",          "1.0.1",
      "1.2.0",         "1.10.0",       "2.0.2",         "2.0.10",           "10.0.0"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    for (std::size_t j = 0; j < std::size(ascending); ++j) {
      // Compares each pair in both directions and each entry with itself, so the index order is
      // the expected answer. Among builds of 1.0.0, having none comes first, numbers go by value
      // (2 before 10), a longer list follows its own prefix (10 before 10.a), and numbers precede
      // words.
      const auto order = parsed(ascending[i]) <=> parsed(ascending[j]);
      EXPECT_EQ(order, i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

// Equality agrees with the ordering: versions that differ in build metadata alone are still
// different versions.
TEST(SemVerTest, equal_only_when_every_part_is_equal) {
  EXPECT_EQ(parsed("2.0.2"), parsed("2.0.2"));
  EXPECT_EQ(parsed("2.0.2-rc.1+b"), parsed("2.0.2-rc.1+b"));
  EXPECT_NE(parsed("2.0.2"), parsed("2.0.2+b"));
  EXPECT_NE(parsed("2.0.2-rc"), parsed("2.0.2"));
}

// "2" comes before "010" because 2 is less than 10, although as text "010" would sort first. When
// the values tie, as with "1" and "01", the shorter one is lower, so that unequal texts never
// compare as equal.
TEST(SemVerTest, numeric_build_identifiers_compare_by_value_then_length) {
  EXPECT_LT(parsed("2.0.2+010"), parsed("2.0.2+11"));
  EXPECT_LT(parsed("2.0.2+2"), parsed("2.0.2+010"));
  EXPECT_LT(parsed("2.0.2+1"), parsed("2.0.2+01"));
}

}  // namespace
}  // namespace ruvo
