// The package download against a real HTTPS release server, with packages signed by the real
// minisign tool: chunk and completion callbacks, totals, failures, the signature check, and
// downloads that the network cuts, resumed with range requests.
#include <gtest/gtest.h>

#include <random>

#include "test_support.h"
#include "updates/base64.h"
#include "updates/http_client.h"
#include "updates/update_texts.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReleaseServer;

// Most tests send a package through a whole check and download, then compare the bytes, the
// progress callbacks and the requests the server saw. The suite prepares one package and its
// signature; the fixture's download() serves them behind a manifest and a redirect, builds a new
// service, and fills a Recorded from the callbacks. The folder for partial data belongs to the
// test and not to the call, so a second download() in the same test finds what the first one left,
// which the resume tests depend on. The stall test instead calls the HTTP client directly.
struct Recorded {
  std::vector<std::size_t> chunks;
  // One entry per chunk, empty when the response gave no usable length.
  std::vector<std::optional<std::uint64_t>> totals;
  int finished = 0;
  bool chunk_after_finish = false;
};

class UpdaterDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ReleaseServer();
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // 3 * 1048576 + 17 is 3145745 bytes. The odd 17 keeps the size from being a multiple of the
    // chunk sizes used below, so the last chunk is a short one.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    package_ = new std::string(bytes);
    test::write_file(server_->dir() / "package.tar.gz", bytes);
    // The signing tool reads the package from disk, so the file has to be written first. The
    // result is base64 encoded because that is how the manifest carries a signature.
    signature_ = new std::string(encode_base64(test::minisign_sign(
        server_->dir() / "package.tar.gz", test::fixture_key_dir() / "release.key")));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete package_;
    delete signature_;
  }

  // Serves `route` as the package and downloads it through a fresh check; the downloaded file's
  // content.
  Result<std::string> download(json route, Recorded& recorded,
                               std::string signature = *signature_) {
    // Fills in the shared package unless the route names its own file, as the test with a changed
    // file does.
    if (!route.contains("body_file")) {
      route["body_file"] = (server_->dir() / "package.tar.gz").string();
    }
    // The manifest's url is /redirect, which leads to /pkg, so an uninterrupted download makes
    // three requests: manifest, redirect, package. The entry uses the key linux-x86_64, the one
    // without the bundle type, and the identity's deb build falls back to it.
    server_->set_routes(
        {{"/latest.json",
          {{"body", json{{"version", "2.1.0"},
                         {"platforms",
                          {{"linux-x86_64", {{"url", server_->url("/redirect")},
                                             {"signature", signature}}}}}}
                        .dump()}}},
         {"/redirect", {{"status", 302}, {"headers", {{"Location", server_->url("/pkg")}}}}},
         {"/pkg", route}});
    // A new service for each call means that what carries over between two calls in a test is on
    // disk, in the partial folder.
    auto service = UpdateService::create(
        test::updater_config({server_->url("/latest.json")}),
        {{"linux", "x86_64", "deb"}, {}, test::read_file(test::certificates().ca),
         partial_.path(), retry_delays_});
    if (!service) return std::move(service).take_error();
    auto update = service->check();
    if (!update) return std::move(update).take_error();
    // An empty offer would leave nothing to download, so it becomes an error that the calling test
    // reports.
    if (!update->has_value()) return failure("nothing offered");
    auto downloaded = service->download(
        update->value(), package_file(),
        [&recorded](std::size_t length, std::optional<std::uint64_t> total) {
          // Looks at the finish count before recording, so a chunk that comes after completion
          // leaves a mark even though the counts alone would not show the order.
          if (recorded.finished) recorded.chunk_after_finish = true;
          recorded.chunks.push_back(length);
          recorded.totals.push_back(total);
        },
        [&recorded] { ++recorded.finished; });
    if (!downloaded) return std::move(downloaded).take_error();
    std::string content = test::read_file(package_file());
    // Removing the file empties the folder again, so a later download in the same test cannot pass
    // by reading an old package.
    fs::remove(package_file());
    return content;
  }

  fs::path package_file() const { return folder_.path() / "package.tar.gz"; }

  // A failed download keeps nothing of the package, and nothing to resume.
  void expect_nothing_kept() const {
    // Two places are checked: the folder for the finished package, and the partial folder that a
    // later attempt would resume from.
    EXPECT_TRUE(fs::is_empty(folder_.path()));
    EXPECT_FALSE(fs::exists(partial_.path() / "package.part"));
  }

  // The requests for the package, after the redirect: the ranges they asked for ("" for none).
  std::vector<std::pair<std::string, std::string>> package_requests() const {
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& request : server_->requests()) {
      // Skips the manifest and redirect requests. Each pair is the Range and If-Range header, and
      // the list has one pair for each time the package was asked for.
      if (request["path"] != "/pkg") continue;
      const json& headers = request["headers"];
      seen.emplace_back(headers.value("range", ""), headers.value("if-range", ""));
    }
    return seen;
  }

  static std::size_t sum(const std::vector<std::size_t>& chunks) {
    std::size_t total = 0;
    for (auto length : chunks) total += length;
    return total;
  }

  static ReleaseServer* server_;
  static std::string* package_;
  static std::string* signature_;
  test::TempDir folder_;
  test::TempDir partial_;
  // Three delays of 20 ms, not a list of two values: an int does not convert implicitly to
  // milliseconds, so the braces select the constructor taking a count and a value. The short
  // pauses keep the retries quick.
  std::vector<std::chrono::milliseconds> retry_delays_{3, std::chrono::milliseconds(20)};
};

ReleaseServer* UpdaterDownload::server_ = nullptr;
std::string* UpdaterDownload::package_ = nullptr;
std::string* UpdaterDownload::signature_ = nullptr;

TEST_F(UpdaterDownload, returns_the_verified_package_with_a_callback_per_chunk) {
  Recorded recorded;
  auto result = download({{"chunk_size", 256 * 1024}}, recorded);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), *package_);
  EXPECT_GT(recorded.chunks.size(), 1u);
  // Chunk lengths add up to the exact size, so no byte is left out of the progress or counted
  // twice.
  EXPECT_EQ(sum(recorded.chunks), package_->size());
  for (const auto& total : recorded.totals) EXPECT_EQ(total, package_->size());
  EXPECT_EQ(recorded.finished, 1);
  EXPECT_FALSE(recorded.chunk_after_finish);

  const auto requests = server_->requests();
  // Manifest, redirect and package, in that order, which makes index 2 the request whose headers
  // matter here.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2]["path"], "/pkg");
  EXPECT_EQ(requests[2]["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(requests[2]["headers"]["user-agent"], "ruvo-updater/2.0.2");
}

TEST_F(UpdaterDownload, reports_totals_only_from_a_decimal_content_length) {
  const struct {
    const char* name;
    json route;
    bool known;
  } cases[] = {
      {"no Content-Length", {{"content_length", "none"}, {"chunk_size", 512 * 1024}}, false},
      {"leading plus", {{"content_length", "+" + std::to_string(package_->size())}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded recorded;
    auto result = download(c.route, recorded);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(sum(recorded.chunks), package_->size());
    ASSERT_FALSE(recorded.totals.empty());
    for (const auto& total : recorded.totals) {
      EXPECT_EQ(total, c.known ? std::optional<std::uint64_t>(package_->size()) : std::nullopt);
    }
    EXPECT_EQ(recorded.finished, 1);
  }
}

TEST_F(UpdaterDownload, failure_status_names_code_and_reason_without_callbacks) {
  Recorded recorded;
  auto result = download({{"status", 404}}, recorded);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Download request failed with status: `404 Not Found`");
  EXPECT_TRUE(recorded.chunks.empty());
  EXPECT_EQ(recorded.finished, 0);
  expect_nothing_kept();
}

TEST_F(UpdaterDownload, connection_dropped_mid_body_fails_without_completion) {
  Recorded recorded;
  auto result = download({{"drop_after", 1024 * 1024}, {"chunk_size", 64 * 1024}}, recorded);
  ASSERT_FALSE(result.ok());
  // The error names the address from the manifest, not /pkg where the redirect ended.
  EXPECT_TRUE(result.error().starts_with("error reading the response body of " +
                                         server_->url("/redirect")))
      << result.error();
  EXPECT_NE(result.error().find("transfer closed with"), std::string::npos) << result.error();
  EXPECT_LT(sum(recorded.chunks), package_->size());
  EXPECT_GT(sum(recorded.chunks), 0u);
  EXPECT_EQ(recorded.finished, 0);
  // The route sends neither an entity tag nor a modification date, so the part that arrived could
  // not be matched to the server's file later and is not kept.
  expect_nothing_kept();
}

// The network cuts the package at half once: the download goes on after a short pause and the
// package arrives whole and verified, with progress that adds up to its size. A server that
// names its file asks for the rest with the file's validator; one that sends the whole file
// again, or names none, starts over.
TEST_F(UpdaterDownload, a_download_cut_at_half_goes_on_and_arrives_whole) {
  // 3145745 / 2 rounds down to 1572872. Offsets count from zero, so bytes=1572872- starts at the
  // first byte that is missing.
  const std::string half = std::to_string(package_->size() / 2);
  const struct {
    const char* name;
    json headers;
    bool ranges;
    std::pair<std::string, std::string> second_request;
  } cases[] = {
      {"entity tag", {{"ETag", "\"r2.1.0\""}}, true, {"bytes=" + half + "-", "\"r2.1.0\""}},
      {"modification date", {{"Last-Modified", "Wed, 01 May 2024 12:00:00 GMT"}}, true,
       {"bytes=" + half + "-", "Wed, 01 May 2024 12:00:00 GMT"}},
      {"weak entity tag, which proves nothing", {{"ETag", "W/\"r2.1.0\""}}, true, {"", ""}},
      {"server without ranges", {{"ETag", "\"r2.1.0\""}}, false,
       {"bytes=" + half + "-", "\"r2.1.0\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded recorded;
    auto result = download({{"headers", c.headers},
                            {"ranges", c.ranges},
                            {"cut_at", package_->size() / 2},
                            {"cut_once", true},
                            {"chunk_size", 128 * 1024}},
                           recorded);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), *package_);
    // Holds for the cases that start over as well: 1572872 bytes arrive, then all 3145745 again,
    // yet the callbacks report 3145745 and not 4718617.
    EXPECT_EQ(sum(recorded.chunks), package_->size());
    for (const auto& total : recorded.totals) EXPECT_EQ(total, package_->size());
    EXPECT_EQ(recorded.finished, 1);
    EXPECT_EQ(package_requests(),
              (std::vector<std::pair<std::string, std::string>>{{"", ""}, c.second_request}));
    // The cases share one partial folder, so a leftover part would also turn the next case's first
    // request into a range request.
    EXPECT_FALSE(fs::exists(partial_.path() / "package.part"));
  }
}

// An installation whose download the network cut for good keeps what arrived: the next one asks
// for the rest only, and its progress still adds up to the package's size.
TEST_F(UpdaterDownload, the_next_attempt_asks_only_for_what_is_missing) {
  const json named = {{"ETag", "\"r2.1.0\""}};
  Recorded cut;
  // Without cut_once the cut repeats on each retry, so the call fails in the end, but the entity
  // tag lets the half that arrived be kept.
  auto first = download({{"headers", named}, {"cut_at", package_->size() / 2}}, cut);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(sum(cut.chunks), package_->size() / 2);
  EXPECT_EQ(cut.finished, 0);

  Recorded recorded;
  auto result = download({{"headers", named}, {"ranges", true}}, recorded);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), *package_);
  EXPECT_EQ(sum(recorded.chunks), package_->size());
  // The first callback covers the kept half together with the first new bytes. Progress that
  // counted only new bytes would stop about halfway.
  EXPECT_GT(recorded.chunks.front(), package_->size() / 2);
  for (const auto& total : recorded.totals) EXPECT_EQ(total, package_->size());
  // One request only, with a range from the start: the new service took both the offset and the
  // entity tag from the partial folder.
  EXPECT_EQ(package_requests(),
            (std::vector<std::pair<std::string, std::string>>{
                {"bytes=" + std::to_string(package_->size() / 2) + "-", "\"r2.1.0\""}}));
}

// The file on the server changed between two attempts (a new release at the same address): its
// validator no longer matches, the server sends the new file whole, and the download starts over
// and verifies against the new signature.
TEST_F(UpdaterDownload, a_changed_file_on_the_server_starts_over_and_verifies) {
  Recorded cut;
  auto first =
      download({{"headers", {{"ETag", "\"r2.1.0\""}}}, {"cut_at", package_->size() / 2}}, cut);
  ASSERT_FALSE(first.ok());

  std::string changed = *package_;
  changed.resize(changed.size() - 1000);
  // Byte 10 lies in the half already kept. Had the file only been shortened, the old half joined
  // to the new rest would equal the new file, and a wrong resume would go unnoticed.
  changed[10] ^= 0x5a;
  const fs::path changed_file = server_->dir() / "changed.tar.gz";
  test::write_file(changed_file, changed);
  const std::string changed_signature =
      encode_base64(test::minisign_sign(changed_file, test::fixture_key_dir() / "release.key"));
  Recorded recorded;
  // The request still carries the old tag r2.1.0 in If-Range while the server now has r2.1.1, so
  // the range does not apply and the whole file of 3144745 bytes is sent.
  auto result = download({{"body_file", changed_file.string()},
                          {"headers", {{"ETag", "\"r2.1.1\""}}},
                          {"ranges", true}},
                         recorded, changed_signature);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), changed);
  EXPECT_EQ(sum(recorded.chunks), changed.size());
  for (const auto& total : recorded.totals) EXPECT_EQ(total, changed.size());
  EXPECT_EQ(package_requests(),
            (std::vector<std::pair<std::string, std::string>>{
                {"bytes=" + std::to_string(package_->size() / 2) + "-", "\"r2.1.0\""}}));
}

TEST_F(UpdaterDownload, a_server_that_stops_sending_ends_the_transfer_with_the_clients_text) {
  server_->set_routes({{"/pkg", {{"body_file", (server_->dir() / "package.tar.gz").string()},
                                 {"stall_after", 64 * 1024}}}});
  HttpRequest request{server_->url("/pkg"), {}, "ruvo-updater/2.0.2",
                      test::read_file(test::certificates().ca)};
  // Shortens the wait so that the test ends soon after the server goes silent; calling http_get
  // directly is what gives access to this limit.
  request.stall_limit = std::chrono::seconds(1);
  std::size_t received = 0;
  auto answer = http_get(request,
                         [&received](const HttpStatus&, std::span<const std::uint8_t> chunk) {
                           received += chunk.size();
                           return success();
                         });
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(
      answer.error().starts_with("error reading the response body of " + server_->url("/pkg")))
      << answer.error();
  EXPECT_NE(answer.error().find("Operation too slow"), std::string::npos) << answer.error();
  // What came before the stall, 65536 bytes, was still handed to the callback.
  EXPECT_EQ(received, 64u * 1024);
}

TEST_F(UpdaterDownload, bad_signatures_fail_after_the_whole_package_arrived) {
  const test::TempDir keys;
  // -G makes a new key pair and -W leaves the secret key without a password, so the tool does not
  // stop to ask for one.
  ASSERT_EQ(test::run({"minisign", "-G", "-W", "-p", (keys.path() / "other.pub").string(), "-s",
                       (keys.path() / "other.key").string()}),
            0);
  test::write_file(keys.path() / "package.tar.gz", *package_);
  // Signs the very same bytes with the other key, so the key is the one thing wrong and the key id
  // error is expected.
  const std::string other_key_signature = encode_base64(
      test::minisign_sign(keys.path() / "package.tar.gz", keys.path() / "other.key"));
  std::string changed = *package_;
  // Flips a single bit. The signature made from this copy has the right key but belongs to other
  // bytes, so it gets past the key id and fails in the verification itself.
  changed[changed.size() / 2] ^= 0x01;
  test::write_file(keys.path() / "changed.tar.gz", changed);
  const std::string changed_signature = encode_base64(
      test::minisign_sign(keys.path() / "changed.tar.gz", test::fixture_key_dir() / "release.key"));

  const struct {
    const char* name;
    std::string signature;
    std::string error;
  } cases[] = {
      {"signed with another key", other_key_signature, std::string(minisign_key_id_text)},
      {"signature of a package one byte apart", changed_signature,
       std::string(minisign_verification_text)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded recorded;
    auto result = download(json::object(), recorded, c.signature);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(sum(recorded.chunks), package_->size());
    // Completion means that the transfer ended, not that the package was accepted: it is reported
    // once even though the signature check then fails and the file is removed.
    EXPECT_EQ(recorded.finished, 1);
    expect_nothing_kept();
  }
}

}  // namespace
}  // namespace ruvo::updates
