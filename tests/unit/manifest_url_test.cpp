#include <gtest/gtest.h>

#include "updates/manifest_url.h"
#include "updates/update_texts.h"
#include "updates/updater_settings.h"

namespace ruvo::updates {
namespace {

const Identity darwin{"darwin", "aarch64", "app"};

TEST(ManifestUrl, encodes_plus_controls_del_and_non_ascii_in_the_version) {
  const struct {
    std::string_view version, encoded;
  } cases[] = {
      {"1.0.0+5", "1.0.0%2B5"},
      {"2.0.2-beta.1", "2.0.2-beta.1"},
      {"1.0.0+build.7-x", "1.0.0%2Bbuild.7-x"},
      {std::string_view("a\x01\x1f\x7f\xc3\xa9 b/%", 10), "a%01%1F%7F%C3%A9 b/%"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_version(c.version), c.encoded);
}

TEST(ManifestUrl, fills_placeholders_in_path_and_query) {
  const struct {
    const char* endpoint;
    const char* version;
    const char* url;
  } cases[] = {
      {"https://r.example/latest.json", "2.0.2", "https://r.example/latest.json"},
      {"https://r.example/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}", "1.0.0+5",
       "https://r.example/darwin/aarch64/1.0.0%2B5?k=app"},
      {"https://r.example/%7B%7Bcurrent_version%7D%7D/x?v={{current_version}}&v2={{current_version}}",
       "1.0.0+5", "https://r.example/1.0.0%2B5/x?v=1.0.0%2B5&v2=1.0.0%2B5"},
      {"HTTPS://R.Example:443/a/../{{target}}-{{target}}", "2.0.2",
       "https://r.example/darwin-darwin"},
      {"https://r.example:8443", "2.0.2", "https://r.example:8443/"},
      {"https://r.example/{{unknown}}?q={{unknown}}", "2.0.2",
       "https://r.example/%7B%7Bunknown%7D%7D?q={{unknown}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto url = form_manifest_url(c.endpoint, parse_semver(c.version).value(), darwin);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url.value(), c.url);
  }
}

TEST(ManifestUrl, keeps_escapes_as_written_and_escapes_what_may_not_stand) {
  const struct {
    const char* endpoint;
    const char* url;
  } cases[] = {
      // Escapes, lower-case ones and stray '%' among them, are not rewritten.
      {"https://r.example/a%zz/%7euser/%2f?q=100%&n=art%EDculo#frag%",
       "https://r.example/a%zz/%7euser/%2f?q=100%&n=art%EDculo#frag%"},
      {"https://r.example/%00/{{arch}}?v=%00", "https://r.example/%00/aarch64?v=%00"},
      // Bytes that may not stand in a component are escaped by that component's table.
      {"https://r.example/a b/\"<x>`{y}'?q= \"<x>`{y}'#f \"<x>`{y}'",
       "https://r.example/a%20b/%22%3Cx%3E%60%7By%7D'?q=%20%22%3Cx%3E`{y}%27"
       "#f%20%22%3Cx%3E%60{y}'"},
      {"https://r.example/caf\xc3\xa9", "https://r.example/caf%C3%A9"},
      // User-info and an IP-literal host are written back as they stood.
      {"https://user:s%40cret@r.example/latest.json",
       "https://user:s%40cret@r.example/latest.json"},
      {"https://[::1]:8443/latest.json", "https://[::1]:8443/latest.json"},
      {"https://R.EXAMPLE:443/a/./b/../c", "https://r.example/a/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto url = form_manifest_url(c.endpoint, parse_semver("2.0.2").value(), darwin);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url.value(), c.url);
  }
}

TEST(ManifestUrl, fails_with_the_parser_text_for_a_url_that_does_not_parse) {
  auto url = form_manifest_url("not a url", parse_semver("2.0.2").value(), darwin);
  ASSERT_FALSE(url.ok());
  EXPECT_FALSE(url.error().empty());
}

TEST(UpdaterEndpoints, registration_accepts_only_https) {
  const struct {
    std::vector<std::string> endpoints;
    bool ok;
  } cases[] = {
      {{}, true},
      {{"https://r.example/latest.json"}, true},
      {{"HTTPS://r.example/latest.json"}, true},
      {{"https://r.example/a", "http://r.example/b"}, false},
      {{"http://r.example/latest.json"}, false},
      {{"ftp://r.example/latest.json"}, false},
      {{"wss://r.example/latest.json"}, false},
      {{"x-release://r.example/latest.json"}, false},
  };
  for (const auto& c : cases) {
    AppConfig config;
    config.service_settings.emplace("updater", nlohmann::json{{"endpoints", c.endpoints}});
    auto checked = check_updater_endpoints(config);
    EXPECT_EQ(checked.ok(), c.ok) << (c.endpoints.empty() ? "" : c.endpoints.back());
    if (!c.ok && !checked.ok()) {
      EXPECT_EQ(checked.error(), insecure_endpoint_text);
    }
  }
}

}  // namespace
}  // namespace ruvo::updates
