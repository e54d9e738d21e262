// The update client trusts what the system trusts: a firm's own authority, once in the system's
// bundle of authorities (here a scratch bundle named by SSL_CERT_FILE, as OpenSSL's programs
// take it; the machine's own store is never changed), makes the release server's certificate
// good, and without it the connection is refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"
#include "updates/http_client.h"

namespace ruvo::updates {
namespace {

class SystemTrust : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  // The release server's answer, trusting nothing but the system's authorities.
  Result<HttpStatus> fetch(const test::ReleaseServer& server) {
    HttpRequest request{server.url("/latest.json"), {}, "ruvo-updater/2.0.2", ""};
    request.proxy = "";
    return http_get(request,
                    [](const HttpStatus&, std::span<const std::uint8_t>) { return success(); });
  }
};

TEST_F(SystemTrust, libcurl_reads_the_bundle_the_system_names) {
  unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(system_ca_file(), "/etc/ssl/certs/ca-certificates.crt");
  setenv("SSL_CERT_FILE", "/srv/bufete/autoridades.pem", 1);
  EXPECT_EQ(system_ca_file(), "/srv/bufete/autoridades.pem");
}

TEST_F(SystemTrust, a_private_authority_in_the_system_bundle_is_trusted_and_only_then) {
  test::ReleaseServer server;
  server.set_routes({{"/latest.json", {{"body", "{}"}}}});
  const test::TempDir store;
  const auto bundle = store.path() / "ca-certificates.crt";
  // The system's authorities, with and without the firm's.
  const std::string system = test::read_file("/etc/ssl/certs/ca-certificates.crt");
  const struct {
    const char* name;
    std::string bundle;
    bool trusted;
  } cases[] = {
      {"the firm's authority added", system + test::read_file(test::certificates().ca), true},
      {"the system's authorities alone", system, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(bundle, c.bundle);
    setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    auto answer = fetch(server);
    if (c.trusted) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->code, 200);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_NE(answer.error().find("certificate"), std::string::npos) << answer.error();
    }
  }
}

}  // namespace
}  // namespace ruvo::updates
