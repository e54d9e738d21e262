// A release made by scripts/ruvo-release, read by the program as an update: the manifest
// through the update check against a real HTTPS release server, the package through the
// download's signature check and the installation. A Debian package release is published with
// the helper of a build for that installation (RUVO_DEB_BUILD_DIR).
#include <gtest/gtest.h>

#include "package_builder.h"
#include "test_support.h"
#include "updates/bundle_install.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReleaseServer;

class ReleaseTool : public ::testing::Test {
 protected:
  // Publishes a bundle folder of `version` with the tool into the release server's folder.
  void publish(const std::string& version, const std::vector<std::string>& extra = {}) {
    const fs::path bundle = work_.path() / ("build-" + version) / "Ruvo";
    test::write_app_bundle(bundle, version);
    test::write_bundle_metainfo(bundle, RUVO_BUILD_DIR, version);
    const fs::path build = test::build_of_version(work_.path() / ("helper-" + version),
                                                  RUVO_BUILD_DIR, version);
    std::vector<std::string> command = {
        "python3", std::string(RUVO_SOURCE_DIR) + "/scripts/ruvo-release", "publish",
        bundle.string(), "--build", build.string(), "--version", version,
        "--key", (test::fixture_key_dir() / "release.key").string(), "--test-release",
        "--out", dist().string(), "--base-url", server_.url("/releases")};
    command.insert(command.end(), extra.begin(), extra.end());
    ASSERT_EQ(test::run(command), 0);
  }

  // Publishes a .deb of `version`, as cpack names it, with the Debian package build.
  fs::path publish_deb(const std::string& version) {
    const std::string architecture = test::output_of("dpkg --print-architecture");
    const fs::path tree = work_.path() / "deb-tree";
    fs::create_directories(tree / "DEBIAN");
    fs::create_directories(tree / "usr/lib/ruvo");
    test::write_file(tree / "DEBIAN/control", "Package: ruvo\nVersion: " + version +
                                                  "\nArchitecture: " + architecture +
                                                  "\nMaintainer: Ruvo <desktop@ruvo.ai>\n"
                                                  "Description: test package\n");
    test::write_file(tree / "usr/lib/ruvo/ruvo_app", "#!/bin/sh\necho " + version + "\n");
    const fs::path deb = work_.path() / ("ruvo_" + version + "_" + architecture + ".deb");
    EXPECT_EQ(test::run({"dpkg-deb", "--root-owner-group", "-Znone", "--build", tree.string(),
                         deb.string()}),
              0);
    const fs::path build = test::build_of_version(work_.path() / ("deb-helper-" + version),
                                                  RUVO_DEB_BUILD_DIR, version);
    EXPECT_EQ(test::run({"python3", std::string(RUVO_SOURCE_DIR) + "/scripts/ruvo-release",
                         "publish", deb.string(), "--build", build.string(), "--version", version,
                         "--key", (test::fixture_key_dir() / "release.key").string(),
                         "--test-release", "--out", dist().string(), "--base-url",
                         server_.url("/releases")}),
              0);
    return deb;
  }

  // Serves the published files under /releases/ as a static host would.
  void serve() {
    json routes = json::object();
    for (const auto& entry : fs::directory_iterator(dist())) {
      const std::string name = entry.path().filename().string();
      routes["/releases/" + name] = {{"body_file", entry.path().string()}};
    }
    server_.set_routes(routes);
  }

  fs::path dist() const { return work_.path() / "dist"; }

  UpdateService service(const Identity& identity = host_identity()) {
    auto created = UpdateService::create(
        test::updater_config({server_.url("/releases/latest.json")}, "2.0.2"),
        {identity, {}, test::read_file(test::certificates().ca)});
    EXPECT_TRUE(created) << created.error();
    return std::move(created).value();
  }

  test::TempDir work_;
  ReleaseServer server_;
};

TEST_F(ReleaseTool, published_release_is_offered_downloaded_verified_and_installed) {
  publish("2.0.3", {"--notes", "Arreglos"});
  serve();
  const UpdateService updater = service();

  auto offered = updater.check();
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->has_value());
  const AvailableUpdate& update = offered->value();
  EXPECT_EQ(update.version, "2.0.3");
  EXPECT_EQ(update.notes, "Arreglos");
  EXPECT_TRUE(update.published.has_value());
  EXPECT_EQ(update.download_url, server_.url("/releases/Ruvo-2.0.3.tar.gz"));

  // Installed over a bundle the user renamed, it gives the packed folder's content.
  const fs::path installed = work_.path() / "apps" / "My Ruvo";
  test::write_app_bundle(installed, "2.0.2");
  InstallerOptions options;
  options.pkexec = "/nonexistent";  // the folder is the user's: no administrator step
  auto installation = Installation::begin(installed, options);
  ASSERT_TRUE(installation) << installation.error();
  auto package = updater.download(update, installation->package_file(),
                                  [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  ASSERT_TRUE(package) << package.error();
  auto done = installation->install(update.signature);
  ASSERT_TRUE(done) << done.error();
  // With the metainfo that the release tool reads the bundle's version from.
  test::TreeListing expected = test::app_bundle_tree("2.0.3");
  expected["share/metainfo"] = "dir 755";
  expected["share/metainfo/ai.ruvo.desktop.metainfo.xml"] =
      "file 644 <component><releases><release version=\"2.0.3\"/></releases></component>\n";
  EXPECT_EQ(test::list_tree(installed), expected);
}

// A deployer stages 2.0.3 at 10 %, widens it to 50 %, stops it and lets it out to everyone,
// each time only rewriting the manifest; three installations whose users' places are at 5 %,
// 30 % and 90 % check, and a person at 90 % checks from the tray.
TEST_F(ReleaseTool, a_staged_release_is_widened_stopped_and_let_out_without_signing_again) {
  publish("2.0.3", {"--rollout", "10%"});
  serve();
  const fs::path manifest = dist() / "latest.json";
  const json platforms = json::parse(test::read_file(manifest))["platforms"];
  const auto offered = [this](unsigned place, CheckOrigin origin) {
    const fs::path bucket = work_.path() / ("bucket-" + std::to_string(place));
    test::write_file(bucket, std::to_string(place) + "\n");
    UpdaterOptions options{host_identity(), {}, test::read_file(test::certificates().ca)};
    options.policy = {};
    options.rollout_bucket = bucket;
    auto created = UpdateService::create(
        test::updater_config({server_.url("/releases/latest.json")}, "2.0.2"), options);
    EXPECT_TRUE(created) << created.error();
    auto checked = created->check(origin);
    EXPECT_TRUE(checked) << checked.error();
    return checked && checked->has_value();
  };
  const struct {
    const char* share;  // none: as published
    json field;         // the manifest's "rollout", null when it has none
    std::vector<bool> scheduled;
    bool asked;
  } steps[] = {
      {nullptr, 10, {true, false, false}, true},
      {"50%", 50, {true, true, false}, true},
      {"0%", 0, {false, false, false}, false},
      {"100%", nullptr, {true, true, true}, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.share ? step.share : "as published");
    if (step.share) {
      ASSERT_EQ(test::run({"python3", std::string(RUVO_SOURCE_DIR) + "/scripts/ruvo-release",
                           "rollout", manifest.string(), step.share}),
                0);
    }
    const json written = json::parse(test::read_file(manifest));
    EXPECT_EQ(written.value("rollout", json(nullptr)), step.field);
    EXPECT_EQ(written["platforms"], platforms);  // the same package and signature
    EXPECT_EQ(written["version"], "2.0.3");
    const unsigned places[] = {500, 3'000, 9'000};
    for (std::size_t i = 0; i < std::size(places); ++i) {
      EXPECT_EQ(offered(places[i], CheckOrigin::schedule), step.scheduled[i]) << places[i];
    }
    EXPECT_EQ(offered(9'000, CheckOrigin::person), step.asked);
  }
  // The package still verifies as published.
  auto updater = service();
  auto update = updater.check();
  ASSERT_TRUE(update && update->has_value());
  auto package = updater.download(update->value(), work_.path() / "package.tar.gz",
                                  [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  EXPECT_TRUE(package) << package.error();
}

TEST_F(ReleaseTool, a_share_that_is_not_one_changes_nothing) {
  publish("2.0.3");
  const fs::path manifest = dist() / "latest.json";
  const std::string published = test::read_file(manifest);
  const std::string tool = std::string(RUVO_SOURCE_DIR) + "/scripts/ruvo-release";
  for (const char* share : {"150%", "-5%", "diez", "1e1", ""}) {
    SCOPED_TRACE(share);
    EXPECT_NE(test::run({"python3", tool, "rollout", manifest.string(), share}), 0);
    EXPECT_EQ(test::read_file(manifest), published);
  }
  EXPECT_NE(test::run({"python3", tool, "rollout", (dist() / "none.json").string(), "10%"}), 0);
  EXPECT_FALSE(fs::exists(dist() / "none.json"));
}

TEST_F(ReleaseTool, a_release_that_is_not_newer_offers_nothing_to_its_own_version) {
  publish("2.0.2");
  serve();
  auto offered = service().check();
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_FALSE(offered->has_value());
}

TEST_F(ReleaseTool, legacy_signatures_verify_too) {
  publish("2.1.0-beta.1", {"--legacy"});
  serve();
  const UpdateService updater = service();
  auto offered = updater.check();
  ASSERT_TRUE(offered && offered->has_value());
  // The legacy form is read back from the downloaded file.
  auto package = updater.download(offered->value(), work_.path() / "package.tar.gz",
                                  [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  EXPECT_TRUE(package) << package.error();
}

TEST_F(ReleaseTool, a_deb_release_is_offered_to_debian_package_installations_only) {
  const fs::path deb = publish_deb("2.0.3");
  serve();
  Identity installation = host_identity();

  installation.bundle_type = "deb";
  const UpdateService updater = service(installation);
  auto offered = updater.check();
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ(offered->value().download_url, server_.url("/releases/" + deb.filename().string()));
  auto package = updater.download(offered->value(), work_.path() / "package.deb",
                                  [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(test::read_file(work_.path() / "package.deb"), test::read_file(deb));

  // A folder installation falls back to the key without the kind, and finds nothing there.
  installation.bundle_type = "app";
  auto refused = service(installation).check();
  ASSERT_FALSE(refused);
  const std::string os_arch = installation.target + "-" + installation.arch;
  EXPECT_EQ(refused.error(), "None of the fallback platforms `[\"" + os_arch + "-app\", \"" +
                                 os_arch + "\"]` were found in the response `platforms` object");
}

}  // namespace
}  // namespace ruvo::updates
