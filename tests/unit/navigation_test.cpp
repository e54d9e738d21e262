#include "window/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "base/url.h"
#include "bridge/acl.h"
#include "service_shapes.h"

namespace ruvo {
namespace {

using testing::ServiceShape;

struct Case {
  std::string url;
  bool allowed;
};

// Each rule against each service shape: the one built, and a development- and a
// production-shaped one.
class NavigationRule : public ::testing::TestWithParam<ServiceShape> {
 protected:
  const std::string host = GetParam().host;
  const std::string origin = GetParam().origin;
  // A development service on localhost is also reached by the plain http row.
  const bool service_is_localhost = host == "localhost";

  void expect_decisions(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      EXPECT_EQ(is_navigation_allowed(c.url, host), c.allowed) << c.url;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Services, NavigationRule, ::testing::ValuesIn(testing::service_shapes()),
                         testing::service_shape_name);

// The program passes no host: the one it was built for applies.
TEST(NavigationDefault, serves_the_host_the_program_was_built_for) {
  EXPECT_TRUE(is_navigation_allowed(build::START_URL));
  EXPECT_FALSE(is_navigation_allowed("https://other-" + std::string(build::SERVICE_HOST) + "/"));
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

TEST_P(NavigationRule, allows_any_port_path_query_and_fragment_on_the_service_over_https) {
  expect_decisions({
      {GetParam().start_url(), true},
      {origin + "/", true},
      {origin + "/casos/42?tab=notas&orden=fecha#resumen", true},
      {"https://" + host + "/dashboard", true},
      {"https://" + host + ":443/dashboard", true},
      {"https://" + host + ":8443/dashboard", true},
  });
}

// WebKit hands these over as the page wrote them: a '%' that starts no escape, and escapes of
// bytes that are not UTF-8 or are NUL. Only the host decides.
TEST_P(NavigationRule, allows_any_escapes_in_path_query_and_fragment_of_the_service) {
  expect_decisions({
      {origin + "/informe?q=100%", true},
      {origin + "/a%zz", true},
      {origin + "/#frag%", true},
      {origin + "/buscar?name=art%EDculo", true},
      {origin + "/%00", true},
      {origin + "/%?%4#%E", true},
      {"http://localhost:3000/?q=100%", true},
      {"https://evil.example/?q=100%", false},
      {"https://evil.example/a%zz#@" + host, false},
      {"https://evil.example/%ED?" + host, false},
      {"https://" + host + "%zz/", false},
      {"https://" + host + "%/", false},
  });
}

TEST_P(NavigationRule, allows_plain_http_to_localhost_on_any_port) {
  expect_decisions({
      {"http://localhost/", true},
      {"http://localhost:3000/app?x=1#y", true},
      {"http://localhost:5173", true},
  });
}

TEST_P(NavigationRule, allows_the_local_asset_scheme_whole_and_about_urls) {
  expect_decisions({
      {std::string(local_page_scheme) + "://localhost/index.html", true},
      {std::string(local_page_scheme) + "://other/any/path?q", true},
      {std::string(local_page_scheme) + ":opaque", true},
      {"about:blank", true},
      {"about:srcdoc", true},
  });
}

TEST_P(NavigationRule, refuses_other_hosts_that_resemble_the_service) {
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

TEST_P(NavigationRule, refuses_user_info_whose_real_host_is_elsewhere) {
  expect_decisions({
      {"https://" + host + "@evil.example/", false},
      {"https://" + host + ":443@evil.example/dashboard", false},
      {"http://localhost@evil.example/", false},
      {"http://localhost:3000@evil.example/", false},
  });
}

TEST_P(NavigationRule, compares_the_real_host_when_user_info_precedes_it) {
  expect_decisions({
      {"https://someone@" + host + "/dashboard", true},
      {"https://someone:secret@" + host + "/dashboard", true},
      {"http://evil.example@localhost:3000/", true},
  });
}

TEST_P(NavigationRule, refuses_http_to_hosts_other_than_localhost) {
  expect_decisions({
      {"http://localhost.evil.example/", false},
      {"http://localhostevil.example/", false},
      {"http://sub.localhost/", false},
      {"http://127.0.0.1:8080/", false},
      {"http://evil.example/", false},
  });
}

TEST_P(NavigationRule, refuses_every_other_scheme) {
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

TEST_P(NavigationRule, refuses_texts_without_a_readable_host) {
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
TEST_P(NavigationRule, decides_the_forms_webkit_hands_over) {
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
  EXPECT_FALSE(parse_url("https://evil.example\\@app.ruvo.ai/").ok());
  EXPECT_FALSE(parse_url("http://localhost/a\\b").ok());
  EXPECT_TRUE(parse_url("https://app.ruvo.ai/?q=a\\b#c\\d").ok());
  const auto opaque = parse_url("mailto:a\\b@example.com");
  ASSERT_TRUE(opaque.ok()) << opaque.error();
  EXPECT_EQ(opaque->scheme, "mailto");
}

TEST(UrlParsing, keeps_userinfo_path_query_and_fragment_as_written) {
  const struct {
    std::string text, userinfo, path, query, fragment;
  } cases[] = {
      {"https://h.example/a%zz/%7e%2f?q=100%&n=art%EDculo#frag%", "", "/a%zz/%7e%2f",
       "q=100%&n=art%EDculo", "frag%"},
      {"https://u%ED%zz:p%00@h.example/%00?%00#%00", "u%ED%zz:p%00", "/%00", "%00", "%00"},
      {"https://h.example/%41%2525/%?%#%%", "", "/%41%2525/%", "%", "%%"},
      // Dot segments are resolved and blanks escaped, as WebKit does before it hands a URL over.
      {"https://h.example/a/../b/./c%2e d?e f#g h", "", "/b/c%2e%20d", "e%20f", "g%20h"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error();
    EXPECT_EQ(url->host, "h.example") << c.text;
    EXPECT_EQ(url->userinfo, c.userinfo) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->query, c.query) << c.text;
    EXPECT_EQ(url->fragment, c.fragment) << c.text;
  }
}

}  // namespace
}  // namespace ruvo
