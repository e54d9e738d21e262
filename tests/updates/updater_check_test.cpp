// The check against a real HTTPS release server: URL forming, requests, status handling over
// several endpoints, both manifest forms, platform keys and the version decision.
#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"
#include "updates/update_texts.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

using nlohmann::json;
using test::ReleaseServer;

// Tests load routes into one local HTTPS server, run the updater's check against it and compare
// the offer or the error text, often together with the paths the server saw. Routes go in through
// set_routes before a check, and the fixture's check() builds a new service per call. The server
// is shared by the suite, so a set_routes call has to replace the earlier routes, and the exact
// path lists rely on it starting an empty request log too. The identity here leads to the platform
// keys darwin-aarch64-app and then darwin-aarch64.
const Identity darwin{"darwin", "aarch64", "app"};

// nlohmann reads a braced list as an object when each element is a pair that starts with a string,
// which is how these nested braces become JSON. The signature is only carried into the offer: the
// tests here stop at the check and never verify it.
json entry(std::string_view url) { return {{"url", url}, {"signature", "c2lnbmF0dXJl"}}; }

// A platforms member that is not null makes the updater read the manifest in its static form,
// where the url and signature come from the chosen platform entry and not from the top level.
json static_manifest(std::string_view version, json platforms) {
  return {{"version", version}, {"notes", "Notas"}, {"pub_date", "2024-05-01T12:00:00Z"},
          {"platforms", std::move(platforms)}};
}

json serve_json(const json& body, int status = 200) {
  return {{"status", status}, {"body", body.dump()}};
}

// gtest makes a new fixture object for each test, so the server is a static member, built once
// before the first test and deleted after the last.
class UpdaterCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new ReleaseServer(); }
  static void TearDownTestSuite() { delete server_; }

  // The CA text is what makes the server's certificate acceptable. With an empty string in its
  // place the check ends in an issuer error, as the trust store test shows.
  UpdaterOptions options() const {
    return {darwin, {}, test::read_file(test::certificates().ca)};
  }

  // A failure to create the service comes back in the same Result as a failed check, so a caller
  // sees an error text but not which step gave it. The default 2.0.2 is the installed version that
  // a manifest must beat, and it also appears in the User-Agent.
  Result<std::optional<AvailableUpdate>> check(const std::vector<std::string>& endpoints,
                                               std::string_view installed = "2.0.2") {
    auto service = UpdateService::create(test::updater_config(endpoints, installed), options());
    if (!service) return std::move(service).take_error();
    return service->check();
  }

  // Keeps the order of arrival, with the query string as part of the path; the placeholder test
  // compares both in one string.
  std::vector<std::string> paths() const {
    std::vector<std::string> seen;
    for (const auto& request : server_->requests()) seen.push_back(request["path"]);
    return seen;
  }

  static ReleaseServer* server_;
};

ReleaseServer* UpdaterCheck::server_ = nullptr;

TEST_F(UpdaterCheck, offers_newer_version_from_static_manifest_with_request_headers) {
  server_->set_routes({{"/latest.json",
                        serve_json(static_manifest("v2.1.0", {{"darwin-aarch64-app",
                                                                entry("https://pkg/app.tgz")}}))}});
  auto result = check({server_->url("/latest.json")});
  // The result has two layers: an error, or an optional that is empty when the check worked but
  // found nothing to offer. Both are asserted before the offer is read.
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->has_value());
  const AvailableUpdate& update = result->value();
  // The manifest says v2.1.0; the leading v is dropped before the version reaches the offer.
  EXPECT_EQ(update.version, "2.1.0");
  EXPECT_EQ(update.notes, "Notas");
  ASSERT_TRUE(update.published.has_value());
  // 2024-05-01T00:00:00Z is 1714521600 seconds after the epoch, and 12 hours add 43200, which
  // gives 1714564800.
  EXPECT_EQ(update.published->utc.time_since_epoch().count(), 1714564800);
  EXPECT_EQ(update.download_url, "https://pkg/app.tgz");
  EXPECT_EQ(update.signature, "c2lnbmF0dXJl");

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "ruvo-updater/2.0.2");
}

struct EndpointCase {
  const char* name;
  // A path without a route is answered with 404, so a case gets a 404 by leaving the path out.
  std::vector<std::pair<std::string, json>> routes;  // path -> route
  std::vector<std::string> endpoints;                // paths, or "unreachable"
  enum { offered, nothing, fails } outcome;
  std::string error;  // exact text when the outcome is a failure; empty: see below
  std::vector<std::string> asked;  // paths the server saw, in order
};

// A 204 ends the walk with no offer, and a body that is not JSON ends it with an error. A 500 or
// 404 moves on to the next endpoint. JSON that is not a valid manifest moves on too, but its error
// is kept and reported if no later endpoint has a valid one.
TEST_F(UpdaterCheck, walks_endpoints_as_the_status_table_says) {
  const json valid = static_manifest("2.1.0", {{"darwin-aarch64", entry("https://pkg/a.tgz")}});
  const json dynamic_without_url = {{"version", "2.1.0"}, {"signature", "c2ln"}};
  const std::vector<EndpointCase> cases = {
      {"204 first ends the check",
       {{"/a", {{"status", 204}, {"content_length", "0"}}}, {"/b", serve_json(valid)}},
       {"/a", "/b"}, EndpointCase::nothing, "", {"/a"}},
      {"500 then valid",
       {{"/a", {{"status", 500}, {"body", "oops"}}}, {"/b", serve_json(valid)}},
       {"/a", "/b"}, EndpointCase::offered, "", {"/a", "/b"}},
      {"both 404", {}, {"/a", "/b"}, EndpointCase::fails,
       std::string(no_valid_manifest_text), {"/a", "/b"}},
      {"invalid manifest remembered past a 404",
       {{"/a", serve_json(dynamic_without_url)}}, {"/a", "/b"}, EndpointCase::fails,
       std::string(missing_url_text), {"/a", "/b"}},
      {"valid manifest forgets the remembered error",
       {{"/a", serve_json(dynamic_without_url)}, {"/b", serve_json(valid)}}, {"/a", "/b"},
       EndpointCase::offered, "", {"/a", "/b"}},
      {"body that is not JSON ends the check",
       {{"/a", {{"body", "<html>"}}}, {"/b", serve_json(valid)}}, {"/a", "/b"},
       EndpointCase::fails, "[json.exception.parse_error.101]", {"/a"}},
      {"2xx other than 204 is read", {{"/a", serve_json(valid, 203)}}, {"/a"},
       EndpointCase::offered, "", {"/a"}},
      {"a valid manifest stops the walk",
       {{"/a", serve_json(valid)}, {"/b", serve_json(valid)}}, {"/a", "/b"},
       EndpointCase::offered, "", {"/a"}},
  };
  // A failed ASSERT returns from the whole test, so the cases after it do not run; the trace puts
  // the case's name in the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as an empty object because a default json is null, and the "both 404" case adds no
    // route.
    json routes = json::object();
    for (const auto& [path, route] : c.routes) routes[path] = route;
    server_->set_routes(routes);
    std::vector<std::string> endpoints;
    for (const auto& path : c.endpoints) endpoints.push_back(server_->url(path));

    auto result = check(endpoints);
    switch (c.outcome) {
      case EndpointCase::offered:
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_TRUE(result->has_value());
        break;
      case EndpointCase::nothing:
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_FALSE(result->has_value());
        break;
      case EndpointCase::fails:
        ASSERT_FALSE(result.ok());
        // The parser's message goes on with a position and details, so only its identifying start
        // is compared; the other texts must match in full.
        if (c.error.starts_with("[json")) {
          EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        } else {
          EXPECT_EQ(result.error(), c.error);
        }
        break;
    }
    // The exact list shows where the walk stopped: in the 204 case /b holds a valid manifest, yet
    // only /a may have been asked.
    EXPECT_EQ(paths(), c.asked);
  }
}

TEST_F(UpdaterCheck, unreachable_then_404_fails_with_the_connection_error) {
  server_->set_routes(json::object());
  const std::string unreachable =
      "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/latest.json";
  // This run gives the text to expect from the second one, where the later 404 must not replace
  // the connection error.
  auto alone = check({unreachable});
  ASSERT_FALSE(alone.ok());
  EXPECT_NE(alone.error().find("Couldn't connect"), std::string::npos) << alone.error();

  auto result = check({unreachable, server_->url("/missing.json")});
  ASSERT_FALSE(result.ok());
  // libcurl's text says how long the failed connect took, which differs between attempts.
  const auto without_duration = [](const std::string& text) {
    return std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms");
  };
  EXPECT_EQ(without_duration(result.error()), without_duration(alone.error()));
  EXPECT_EQ(paths(), std::vector<std::string>{"/missing.json"});
}

TEST_F(UpdaterCheck, fills_placeholders_in_path_and_query) {
  // The plus in 1.0.0+5 must arrive as %2B in path and query alike, since form-style readers take
  // a bare plus in a query as a space.
  const std::string asked = "/darwin/aarch64/1.0.0%2B5/latest.json?kind=app&v=1.0.0%2B5";
  server_->set_routes(
      {{asked, serve_json(static_manifest("1.0.1", {{"darwin-aarch64", entry("https://p/x")}}))}});
  auto result = check({server_->url("/{{target}}/{{arch}}/{{current_version}}/latest.json"
                                    "?kind={{bundle_type}}&v={{current_version}}")},
                      "1.0.0+5");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->has_value());
  EXPECT_EQ(paths(), std::vector<std::string>{asked});
}

TEST_F(UpdaterCheck, follows_up_to_ten_redirects) {
  json routes = {{"/final.json", serve_json(static_manifest(
                                     "2.1.0", {{"darwin-aarch64", entry("https://p/x")}}))}};
  // Each hop points to the one below it and hop1 to the manifest, so starting at /hopN costs N
  // redirects: /hop10 just fits the limit and /hop11 goes one past it. Odd hops answer 302 and
  // even ones 301, so both codes are covered.
  for (int hop = 1; hop <= 11; ++hop) {
    const std::string target = hop == 1 ? "/final.json" : "/hop" + std::to_string(hop - 1);
    routes["/hop" + std::to_string(hop)] = {{"status", hop % 2 ? 302 : 301},
                                            {"headers", {{"Location", server_->url(target)}}}};
  }
  server_->set_routes(routes);
  auto ten = check({server_->url("/hop10")});
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_TRUE(ten->has_value());

  auto eleven = check({server_->url("/hop11")});
  ASSERT_FALSE(eleven.ok());
  EXPECT_NE(eleven.error().find("Maximum (10) redirects followed"), std::string::npos)
      << eleven.error();
}

TEST_F(UpdaterCheck, refuses_servers_the_trust_store_does_not_vouch_for) {
  server_->set_routes({{"/latest.json", serve_json(static_manifest(
                                            "2.1.0", {{"darwin-aarch64", entry("https://p/x")}}))}});
  // Without the tests' CA the server is unknown (a development build trusts only its own CA).
  auto service = UpdateService::create(test::updater_config({server_->url("/latest.json")}),
                                       {darwin, {}, ""});
  // Creation succeeds without the CA; the refusal comes when the check connects.
  ASSERT_TRUE(service.ok());
  auto unknown = service->check();
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("unable to get local issuer certificate"), std::string::npos)
      << unknown.error();

  // A certificate from the trusted CA, but for another host name.
  ReleaseServer elsewhere(true);
  elsewhere.set_routes({{"/latest.json", serve_json(static_manifest(
                                             "2.1.0", {{"darwin-aarch64", entry("https://p/x")}}))}});
  auto wrong_host = check({elsewhere.url("/latest.json")});
  ASSERT_FALSE(wrong_host.ok());
  EXPECT_NE(wrong_host.error().find("no alternative certificate subject name matches"),
            std::string::npos)
      << wrong_host.error();
  // The TLS handshake fails on the host name, so no HTTP request is sent.
  EXPECT_TRUE(elsewhere.requests().empty());
}

// The order shows when the versions are equal: 2.0.2 without a matching entry is an error, while
// 2.0.2 with one is simply nothing to offer. Comparing versions first would give no offer in both
// cases.
TEST_F(UpdaterCheck, chooses_the_platform_entry_before_deciding_on_the_version) {
  const json both = {{"darwin-aarch64-app", entry("https://p/app")},
                     {"darwin-aarch64", entry("https://p/plain")}};
  const json dynamic = {{"version", "2.1.0"}, {"url", "https://p/dynamic"}, {"signature", "c2ln"}};
  // A null platforms member counts as absent, so the top-level url is used.
  json dynamic_null = dynamic;
  dynamic_null["platforms"] = nullptr;
  json static_with_top_level = static_manifest("2.1.0", {{"darwin-aarch64", entry("https://p/plain")}});
  static_with_top_level["url"] = "https://p/top";
  static_with_top_level["signature"] = "dG9w";
  const std::string fallback =
      "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found "
      "in the response `platforms` object";

  const struct {
    const char* name;
    json manifest;
    std::string url_or_error;  // "" when nothing is offered
    bool fails;
  } cases[] = {
      {"first key wins", static_manifest("2.1.0", both), "https://p/app", false},
      {"second key", static_manifest("2.1.0", {{"darwin-aarch64", entry("https://p/plain")}}),
       "https://p/plain", false},
      {"neither key", static_manifest("2.1.0", {{"linux-x86_64", entry("https://p/l")}}), fallback,
       true},
      {"same version without entry", static_manifest("2.0.2", json::object()), fallback, true},
      {"same version with entry", static_manifest("2.0.2", both), "", false},
      {"dynamic form", dynamic, "https://p/dynamic", false},
      {"dynamic form with null platforms", dynamic_null, "https://p/dynamic", false},
      {"static form ignores top-level url", static_with_top_level, "https://p/plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set_routes({{"/latest.json", serve_json(c.manifest)}});
    auto result = check({server_->url("/latest.json")});
    if (c.fails) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.url_or_error);
    } else if (c.url_or_error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_FALSE(result->has_value());
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      ASSERT_TRUE(result->has_value());
      EXPECT_EQ(result->value().download_url, c.url_or_error);
    }
  }
}

TEST_F(UpdaterCheck, offers_only_strictly_greater_versions) {
  // Against the installed 2.0.2, 2.0.3-beta.1 is greater because its patch number already is,
  // while 2.0.2-beta.1 comes before its own release. 2.0.2+1 is offered as well, so build metadata
  // counts here although SemVer precedence ignores it. vv2.1.0 shows that more than one leading v
  // is dropped.
  const struct {
    const char* manifest_version;
    bool offered;
  } cases[] = {{"2.0.2", false},  {"2.0.3", true},    {"2.0.3-beta.1", true},
               {"2.0.2-beta.1", false}, {"2.0.2+1", true}, {"vv2.1.0", true},
               {"2.0.1", false},  {"1.9.9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest_version);
    server_->set_routes(
        {{"/latest.json", serve_json(static_manifest(c.manifest_version,
                                                     {{"darwin-aarch64", entry("https://p/x")}}))}});
    auto result = check({server_->url("/latest.json")});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->has_value(), c.offered);
  }
}

TEST_F(UpdaterCheck, creating_an_instance_needs_endpoints) {
  auto service = UpdateService::create(test::updater_config({}), options());
  ASSERT_FALSE(service.ok());
  EXPECT_EQ(service.error(), no_endpoints_text);
}

}  // namespace
}  // namespace ruvo::updates
