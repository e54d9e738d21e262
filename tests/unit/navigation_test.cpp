#include "window/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "platform/acl.h"
#include "platform/url.h"

namespace ruvo {
namespace {

const std::string host(build::SERVICE_HOST);
const std::string origin(build::SERVICE_ORIGIN);
// The test build serves on localhost, where plain http is allowed by its own row.
const bool service_is_localhost = host == "localhost";

struct Case {
  std::string url;
  bool allowed;
};

void expect_decisions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(is_navigation_allowed(c.url), c.allowed) << c.url;
  }
}

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string percent_encoded_first_letter(const std::string& text) {
  char escape[4];
  std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(text[0]));
  return escape + text.substr(1);
}

TEST(NavigationRule, allows_any_port_path_query_and_fragment_on_the_service_over_https) {
  expect_decisions({
      {std::string(build::START_URL), true},
      {origin + "/", true},
      {origin + "/casos/42?tab=notas&orden=fecha#resumen", true},
      {"https://" + host + "/dashboard", true},
      {"https://" + host + ":443/dashboard", true},
      {"https://" + host + ":8443/dashboard", true},
  });
}

TEST(NavigationRule, allows_plain_http_to_localhost_on_any_port) {
  expect_decisions({
      {"http://localhost/", true},
      {"http://localhost:3000/app?x=1#y", true},
      {"http://localhost:5173", true},
  });
}

TEST(NavigationRule, allows_the_local_asset_scheme_whole_and_about_urls) {
  expect_decisions({
      {std::string(local_page_scheme) + "://localhost/index.html", true},
      {std::string(local_page_scheme) + "://other/any/path?q", true},
      {std::string(local_page_scheme) + ":opaque", true},
      {"about:blank", true},
      {"about:srcdoc", true},
  });
}

TEST(NavigationRule, refuses_other_hosts_that_resemble_the_service) {
  expect_decisions({
      {"http://" + host + "/dashboard", service_is_localhost},
      {"https://sub." + host + "/", false},
      {"https://" + host + ".evil.example/", false},
      {"https://" + host + "-evil.example/", false},
      {"https://" + host + "evil.example/", false},
      {"https://evil.example/" + host, false},
      {"https://evil.example/?next=https://" + host, false},
      {"https://evil.example#@" + host, false},
  });
}

TEST(NavigationRule, refuses_user_info_whose_real_host_is_elsewhere) {
  expect_decisions({
      {"https://" + host + "@evil.example/", false},
      {"https://" + host + ":443@evil.example/dashboard", false},
      {"http://localhost@evil.example/", false},
      {"http://localhost:3000@evil.example/", false},
  });
}

TEST(NavigationRule, compares_the_real_host_when_user_info_precedes_it) {
  expect_decisions({
      {"https://someone@" + host + "/dashboard", true},
      {"https://someone:secret@" + host + "/dashboard", true},
      {"http://evil.example@localhost:3000/", true},
  });
}

TEST(NavigationRule, refuses_http_to_hosts_other_than_localhost) {
  expect_decisions({
      {"http://localhost.evil.example/", false},
      {"http://localhostevil.example/", false},
      {"http://sub.localhost/", false},
      {"http://127.0.0.1:8080/", false},
      {"http://evil.example/", false},
  });
}

TEST(NavigationRule, refuses_every_other_scheme) {
  expect_decisions({
      {"mailto:someone@" + host, false},
      {"tel:+34600000000", false},
      {"data:text/html,<h1>hola</h1>", false},
      {"blob:" + origin + "/5f1c7e0a-7b4f-4d8e-9a1d-3c2b1a0f9e8d", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://" + host + "/", false},
      {"wss://" + host + "/socket", false},
      {std::string(local_page_scheme) + "-other://localhost/", false},
  });
}

TEST(NavigationRule, refuses_texts_without_a_readable_host) {
  expect_decisions({
      {"", false},
      {"dashboard", false},
      {"//" + host + "/dashboard", false},
      {"https:///dashboard", false},
      // Browsers would read the host here, but WebKit always hands it over with "//".
      {"https:" + host + "/dashboard", false},
      {"https://" + host + ":99999/", false},
      {"https://" + host + ":port/", false},
  });
}

// WebKit hands over WHATWG-serialised URLs; these are the forms that serialisation produces,
// and raw forms that a page may write, each decided as a browser would read it.
TEST(NavigationRule, decides_the_forms_webkit_hands_over) {
  expect_decisions({
      // Host and scheme are case-insensitive and arrive lower-cased.
      {"https://" + upper(host) + "/dashboard", true},
      {"HTTPS://" + host + "/dashboard", true},
      {"http://LOCALHOST:3000/", true},
      // A trailing dot names a different origin for the page, so it is not the service.
      {"https://" + host + "./dashboard", false},
      {"http://localhost./", false},
      // Escapes in a host decode to the same name in every browser.
      {"https://" + percent_encoded_first_letter(host) + "/dashboard", true},
      {"https://" + host + "%2eevil.example/", false},
      {"https://" + host + "%20/", false},
      {"https://" + host + "%00.evil.example/", false},
      // Browsers read a backslash as a slash, so its host is evil.example, not the service.
      {"https://evil.example\\@" + host + "/", false},
      {"https:\\\\" + host + "\\dashboard", false},
      {"https://" + host + "/a\\b", false},
      // After the path a backslash is plain text, and WebKit keeps it there.
      {origin + "/buscar?q=a\\b", true},
      // Loopback literals are not the name localhost.
      {"https://[::1]/", false},
      {"http://[::1]:3000/", false},
      {"http://[0:0:0:0:0:0:0:1]/", false},
      // An internationalised look-alike arrives as its punycode form: a different host.
      {"https://xn--pp-8kc.ruvo.ai/", false},
      // An empty port is the default port.
      {"https://" + host + ":/dashboard", true},
  });
}

TEST(UrlParsing, refuses_a_backslash_before_the_query_only_in_web_schemes) {
  EXPECT_FALSE(parse_url("https://evil.example\\@" + host + "/").ok());
  EXPECT_FALSE(parse_url("http://localhost/a\\b").ok());
  EXPECT_TRUE(parse_url("https://" + host + "/?q=a\\b#c\\d").ok());
  const auto opaque = parse_url("mailto:a\\b@example.com");
  ASSERT_TRUE(opaque.ok()) << opaque.error();
  EXPECT_EQ(opaque->scheme, "mailto");
}

}  // namespace
}  // namespace ruvo
