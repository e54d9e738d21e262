// The update client goes the way the pages go: through the proxy that the desktop's settings
// give (set here through GSettings, as the settings panel does, on a GNOME desktop), a PAC file
// included, to a release server that only the proxy can reach; through a proxy given in place
// of the desktop's, with its credentials; and directly when the desktop says so, whatever the
// environment says.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"
#include "updates/base64.h"
#include "updates/desktop_proxy.h"
#include "updates/http_client.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(CurlProxyOf, takes_the_kinds_libcurl_speaks_and_direct_as_none) {
  const struct {
    const char* uri;
    std::optional<std::string> expected;
  } cases[] = {
      {"direct://", ""},
      {"http://proxy.bufete.es:3128", "http://proxy.bufete.es:3128"},
      {"http://ana:secreto@proxy.bufete.es:3128", "http://ana:secreto@proxy.bufete.es:3128"},
      {"https://proxy.bufete.es:3129", "https://proxy.bufete.es:3129"},
      {"socks://proxy.bufete.es:1080", "socks5h://proxy.bufete.es:1080"},
      {"socks5://proxy.bufete.es:1080", "socks5://proxy.bufete.es:1080"},
      {"socks4a://proxy.bufete.es:1080", "socks4a://proxy.bufete.es:1080"},
      {"ftp://proxy.bufete.es:21", std::nullopt},
      {"proxy.bufete.es:3128", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(curl_proxy_of(c.uri), c.expected);
  }
}

// The desktop's proxy settings, kept in this process's memory, which the resolver reads.
void set_desktop_proxy(const char* mode, int https_port = 0, const std::string& pac_url = "") {
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  GSettings* https = g_settings_new("org.gnome.system.proxy.https");
  g_settings_set_string(https, "host", https_port ? "127.0.0.1" : "");
  g_settings_set_int(https, "port", https_port);
  g_settings_set_string(proxy, "autoconfig-url", pac_url.c_str());
  g_settings_set_string(proxy, "mode", mode);
  g_settings_sync();
  g_object_unref(https);
  g_object_unref(proxy);
  // The resolver hears of the change through the main context.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class DesktopProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before GIO first reads a setting: a GNOME desktop whose settings live in this process.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    server_ = new test::ReleaseServer(/*other_host_certificate=*/true);
    std::string bytes(256 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    package_ = new std::string(bytes);
    test::write_file(server_->dir() / "package.tar.gz", bytes);
    const std::string signature = encode_base64(test::minisign_sign(
        server_->dir() / "package.tar.gz", test::fixture_key_dir() / "release.key"));
    server_->set_routes(
        {{"/latest.json",
          {{"body", json{{"version", "2.1.0"},
                         {"platforms", {{"linux-x86_64", {{"url", url("/pkg")},
                                                          {"signature", signature}}}}}}
                        .dump()}}},
         {"/pkg", {{"body_file", (server_->dir() / "package.tar.gz").string()}}}});
  }
  static void TearDownTestSuite() {
    set_desktop_proxy("none");
    delete server_;
    delete package_;
  }

  // On a host name that no resolver knows: the proxy alone reaches it.
  static std::string url(std::string_view path) {
    return "https://elsewhere.invalid:" + std::to_string(server_->port()) + std::string(path);
  }

  // A check and the download of what it offers: the package's content.
  Result<std::string> check_and_download() {
    auto service = UpdateService::create(
        test::updater_config({url("/latest.json")}),
        {{"linux", "x86_64", "deb"}, {}, test::read_file(test::certificates().ca),
         downloads_.path() / "partial", {}});
    if (!service) return std::move(service).take_error();
    auto update = service->check();
    if (!update) return std::move(update).take_error();
    if (!update->has_value()) return failure("nothing offered");
    const fs::path package = downloads_.path() / "package.tar.gz";
    auto downloaded = service->download(
        update->value(), package, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!downloaded) return std::move(downloaded).take_error();
    std::string content = test::read_file(package);
    fs::remove(package);
    return content;
  }

  static std::vector<std::string> targets(const test::ConnectProxy& proxy) {
    std::vector<std::string> seen;
    for (const auto& request : proxy.requests()) seen.push_back(request["target"]);
    return seen;
  }

  static test::ReleaseServer* server_;
  static std::string* package_;
  test::TempDir downloads_;
};

test::ReleaseServer* DesktopProxy::server_ = nullptr;
std::string* DesktopProxy::package_ = nullptr;

TEST_F(DesktopProxy, the_check_and_the_download_go_through_the_desktops_proxy) {
  const test::ConnectProxy proxy;
  const test::TempDir pac_folder;
  const fs::path pac = pac_folder.path() / "bufete.pac";
  test::write_file(pac, "function FindProxyForURL(url, host) {\n"
                        "  if (dnsDomainIs(host, \".invalid\"))\n"
                        "    return \"PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "\";\n"
                        "  return \"DIRECT\";\n"
                        "}\n");
  const std::string target = "elsewhere.invalid:" + std::to_string(server_->port());
  const struct {
    const char* name;
    const char* mode;
    int https_port;
    std::string pac_url;
  } cases[] = {
      {"set by hand", "manual", proxy.port(), ""},
      {"from a PAC file", "auto", 0, "file://" + pac.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_desktop_proxy(c.mode, c.https_port, c.pac_url);
    const auto before = targets(proxy).size();
    auto downloaded = check_and_download();
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(downloaded.value(), *package_);
    // The manifest and the package, each through the proxy.
    EXPECT_EQ(targets(proxy).size() - before, 2u);
    for (const auto& seen : targets(proxy)) EXPECT_EQ(seen, target);
  }
}

TEST_F(DesktopProxy, a_desktop_without_a_proxy_is_not_overridden_by_the_environment) {
  const test::ConnectProxy proxy;
  set_desktop_proxy("none");
  const std::string variable = "http://127.0.0.1:" + std::to_string(proxy.port());
  setenv("https_proxy", variable.c_str(), 1);
  auto downloaded = check_and_download();
  unsetenv("https_proxy");
  ASSERT_FALSE(downloaded);
  EXPECT_TRUE(downloaded.error().starts_with("error sending request for url (" +
                                             url("/latest.json") + ")"))
      << downloaded.error();
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(DesktopProxy, a_proxy_given_in_place_of_the_desktops_is_used_with_its_credentials) {
  const test::ConnectProxy proxy("ana:secreto");
  set_desktop_proxy("none");
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  const struct {
    const char* name;
    std::string proxy;
    bool reached;
  } cases[] = {
      {"with the user and password", "http://ana:secreto@" + at, true},
      {"without them", "http://" + at, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request{url("/pkg"), {}, "ruvo-updater/2.0.2",
                        test::read_file(test::certificates().ca)};
    request.proxy = c.proxy;
    std::string body;
    const auto keep = [&body](const HttpStatus&, std::span<const std::uint8_t> chunk) {
      body.append(chunk.begin(), chunk.end());
      return success();
    };
    auto answer = http_get(request, keep);
    if (c.reached) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->code, 200);
      EXPECT_EQ(body, *package_);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_NE(answer.error().find("407"), std::string::npos) << answer.error();
    }
    ASSERT_FALSE(proxy.requests().empty());
    EXPECT_EQ(proxy.requests().back()["authorized"], c.reached);
  }
}

}  // namespace
}  // namespace ruvo::updates
