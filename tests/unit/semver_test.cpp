#include <gtest/gtest.h>

#include "platform/semver.h"

namespace ruvo {
namespace {

SemVer v(std::string_view text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? std::move(parsed).value() : SemVer{};
}

TEST(SemVer, orders_by_precedence_then_build_metadata) {
  // Each version is strictly lower than the next.
  const char* ascending[] = {
      "1.9.9",         "2.0.2-1",        "2.0.2-beta",     "2.0.2-beta.1",  "2.0.2-beta.2",
      "2.0.2-beta.11", "2.0.2-beta.a",   "2.0.2-rc",       "2.0.2",         "2.0.2+1",
      "2.0.2+1.a",     "2.0.2+2",        "2.0.2+010",      "2.0.2+11",      "2.0.2+a",
      "2.0.3-beta.1",  "2.0.3",          "2.0.10",         "2.1.0",         "10.0.0",
      "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1]));
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
}

TEST(SemVer, equal_only_when_identical) {
  EXPECT_EQ(v("2.0.2+build.7"), v("2.0.2+build.7"));
  EXPECT_NE(v("2.0.2+01"), v("2.0.2+1"));
  EXPECT_LT(v("2.0.2+1"), v("2.0.2+01"));
}

TEST(SemVer, writes_back_what_it_read) {
  for (const char* text : {"0.0.0", "2.1.0-rc.1+build.5", "1.0.0+001", "1.2.3-x-y.0"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
}

TEST(SemVer, rejects_malformed_versions) {
  for (const char* text : {"", "2.1", "2", "v2.1.0", "2.1.0.0", "02.1.0", "2.01.0", "2.1.0-",
                           "2.1.0+", "2.1.0-01", "2.1.0-a..b", "2.1.0-a_b", " 2.1.0", "2.1.0 ",
                           "18446744073709551616.0.0", "-1.0.0", "2.1.x"}) {
    auto parsed = parse_semver(text);
    EXPECT_FALSE(parsed.ok()) << text;
    if (!parsed.ok()) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

}  // namespace
}  // namespace ruvo
