// The "install_update" pass against a real HTTPS release server, with packages signed by the
// real minisign tool and a bundle folder on disk: the events the page hears, the answers of the
// failure rows, the restart into the new bundle, and installations that never overlap.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "package_builder.h"
#include "test_support.h"
#include "app/page_commands.h"
#include "shell_menus/setup_tray.h"
#include "tests/support/fake_app.h"
#include "updates/admin_install.h"
#include "updates/base64.h"
#include "updates/check_for_update.h"
#include "updates/install_update.h"
#include "updates/update_helper_client.h"
#include "updates/update_policy.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeApp;

class InstallUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::ReleaseServer();
    package_ = new std::string(test::make_package(test::app_bundle_entries("Ruvo.app", "2.1.0")));
    test::write_file(server_->dir() / "package.tar.gz", *package_);
    signature_ = new std::string(updates::encode_base64(test::minisign_sign(
        server_->dir() / "package.tar.gz", test::fixture_key_dir() / "release.key")));
    std::string changed = *package_;
    changed[changed.size() / 2] ^= 0x01;
    test::write_file(server_->dir() / "changed.tar.gz", changed);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete package_;
    delete signature_;
  }

  void SetUp() override {
    root_ = fs::canonical(dir_.path());
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    apps_ = root_ / "apps";
    temporary_ = root_ / "tmp";
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms::all | fs::perms::sticky_bit);
    // Started from a build folder: the folder that holds the executable is the bundle.
    bundle_ = apps_ / "ruvo";
    test::write_app_bundle(bundle_, "2.0.2");
    log_ = root_ / "pkexec.log";
    test::write_file(log_, "");
    fs::permissions(log_, fs::perms::all);
    setenv("PKEXEC_STANDIN_LOG", log_.c_str(), 1);

    // The running program is the shell that the launcher became.
    // Cut downloads wait in a cache folder that the unprivileged child may write to as well.
    const fs::path cache = root_ / "cache";
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms::all);
    options_.updater = {{"linux", "x86_64", "deb"}, bundle_ / "ruvo_shell",
                        test::read_file(test::certificates().ca), cache,
                        std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20))};
    options_.installer.temporary_directory = temporary_;
    options_.installer.pkexec = test::pkexec_standin("cancelled");
    serve("2.1.0", {});
  }

  void TearDown() override { chmod(apps_.c_str(), 0755); }

  // The manifest offers `version`; the package route is "/pkg" with `package_route` added.
  void serve(const std::string& version, json package_route,
             const std::string& signature = *signature_) {
    if (!package_route.contains("body_file")) {
      package_route["body_file"] = (server_->dir() / "package.tar.gz").string();
    }
    server_->set_routes(
        {{"/latest.json",
          {{"body", json{{"version", version},
                         {"platforms", {{"linux-x86_64", {{"url", server_->url("/pkg")},
                                                          {"signature", signature}}}}}}
                        .dump()}}},
         {"/pkg", package_route}});
  }

  std::shared_ptr<FakeApp> make_app() {
    return std::make_shared<FakeApp>(test::updater_config({server_->url("/latest.json")}));
  }

  // The progress events' "downloaded" values added up; every one carries `total`.
  std::uint64_t downloaded(const FakeApp& app, const json& total) {
    std::uint64_t sum = 0;
    for (const auto& [name, payload] : app.events()) {
      if (name != "update-progress") continue;
      const auto length = payload.value("downloaded", std::uint64_t{0});
      // Exactly two members, "downloaded" first.
      EXPECT_EQ(payload.dump(),
                "{\"downloaded\":" + std::to_string(length) + ",\"total\":" + total.dump() + "}");
      sum += length;
    }
    return sum;
  }

  std::vector<std::string> event_names(const FakeApp& app) {
    std::vector<std::string> names;
    for (const auto& event : app.events()) {
      if (names.empty() || names.back() != event.first) names.push_back(event.first);
    }
    return names;
  }

  void expect_installed_unchanged() {
    EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.0.2"));
    EXPECT_EQ(std::distance(fs::directory_iterator(apps_), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(temporary_));
  }

  static test::ReleaseServer* server_;
  static std::string* package_;
  static std::string* signature_;
  test::TempDir dir_;
  fs::path root_, apps_, temporary_, bundle_, log_;
  InstallUpdateOptions options_;
};

test::ReleaseServer* InstallUpdate::server_ = nullptr;
std::string* InstallUpdate::package_ = nullptr;
std::string* InstallUpdate::signature_ = nullptr;

TEST_F(InstallUpdate, installs_and_restarts_into_the_new_bundle_without_an_answer) {
  serve("2.1.0", {{"chunk_size", 1024}});
  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome.value(), InstallOutcome::restarting);

  EXPECT_EQ(event_names(*app), (std::vector<std::string>{"update-progress", "update-finished"}));
  EXPECT_EQ(app->events().back().second, nullptr);
  EXPECT_EQ(downloaded(*app, package_->size()), package_->size());
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  EXPECT_EQ(app->restarts(), std::vector<fs::path>{bundle_ / "ruvo_app"});
  EXPECT_EQ(app->beside_at_restart(), std::vector<std::string>{"ruvo"});  // working folder gone
  EXPECT_EQ(test::read_file(log_), "");  // no administrator step
}

TEST_F(InstallUpdate, without_content_length_every_progress_event_has_a_null_total) {
  serve("2.1.0", {{"content_length", "none"}, {"chunk_size", 4096}});
  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(downloaded(*app, nullptr), package_->size());
}

TEST_F(InstallUpdate, failure_rows_answer_with_their_text_and_change_nothing) {
  const struct {
    std::string name;
    std::string version;
    json route;
    std::optional<std::string> error;  // none: success with null
    std::vector<std::string> events;
  } cases[] = {
      {"nothing newer", "2.0.2", json::object(), std::nullopt, {}},
      {"package missing", "2.1.0", {{"status", 404}},
       "Download request failed with status: `404 Not Found`", {}},
      {"package changed after signing", "2.1.0",
       {{"body_file", (server_->dir() / "changed.tar.gz").string()}},
       "The signature verification failed", {"update-progress", "update-finished"}},
      {"connection broken", "2.1.0", {{"drop_after", 100}}, "", {"update-progress"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.version, c.route);
    auto app = make_app();
    auto outcome = install_update(*app, options_);
    if (c.error) {
      ASSERT_FALSE(outcome);
      if (c.error->empty()) {
        EXPECT_TRUE(outcome.error().starts_with("error reading the response body"))
            << outcome.error();
      } else {
        EXPECT_EQ(outcome.error(), *c.error);
      }
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(outcome.value(), InstallOutcome::nothing_offered);
    }
    EXPECT_EQ(event_names(*app), c.events);
    EXPECT_TRUE(app->restarts().empty());
    expect_installed_unchanged();
  }
}

// A fault in the helper's libraries ends the helper, never the program: the page hears of a
// failed update and the installed bundle stays whole, whatever step the helper died at.
TEST_F(InstallUpdate, a_helper_that_crashes_fails_the_update_and_changes_nothing) {
  serve("2.1.0", {{"chunk_size", 4096}});
  open_update_helper(RUVO_CRASHING_UPDATE_HELPER);
  const struct {
    const char* step;
    std::vector<std::string> events;
  } cases[] = {
      {"package", {"update-progress"}},
      {"verify", {"update-progress", "update-finished"}},
      {"entry", {"update-progress", "update-finished"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    setenv("RUVO_TEST_HELPER_CRASH", c.step, 1);
    auto app = make_app();
    auto outcome = install_update(*app, options_);
    unsetenv("RUVO_TEST_HELPER_CRASH");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), std::string("the update helper ") + RUVO_CRASHING_UPDATE_HELPER +
                                   " ended without an answer: it was killed by signal 11 "
                                   "(Segmentation fault)");
    EXPECT_EQ(event_names(*app), c.events);
    EXPECT_TRUE(app->restarts().empty());
    expect_installed_unchanged();
  }
  open_update_helper(RUVO_UPDATE_HELPER);
}

TEST_F(InstallUpdate, a_managed_installation_answers_with_its_words_and_asks_nothing) {
  options_.updater.policy = {UpdateMode::off, {}, {}};
  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), managed_updates_text);
  EXPECT_TRUE(app->events().empty());
  EXPECT_TRUE(server_->requests().empty());
  expect_installed_unchanged();
}

TEST_F(InstallUpdate, the_policys_mirror_offers_and_serves_the_update) {
  const json offer = {{"version", "2.1.0"},
                      {"platforms", {{"linux-x86_64", {{"url", server_->url("/mirror/pkg")},
                                                       {"signature", *signature_}}}}}};
  server_->set_routes(
      {{"/latest.json", {{"status", 500}}},
       {"/mirror/latest.json", {{"body", offer.dump()}}},
       {"/mirror/pkg", {{"body_file", (server_->dir() / "package.tar.gz").string()}}}});
  options_.updater.policy = {UpdateMode::on_request, server_->url("/mirror/latest.json"), {}};
  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome.value(), InstallOutcome::restarting);
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  std::vector<std::string> paths;
  for (const auto& request : server_->requests()) paths.push_back(request["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"/mirror/latest.json", "/mirror/pkg"}));
}

// The page installs what a person accepted: a staged release whether or not the user's place
// lies within its share, and nothing once the release was stopped.
TEST_F(InstallUpdate, a_staged_release_installs_on_a_persons_word_until_it_is_stopped) {
  options_.updater.rollout_bucket = root_ / "update-bucket";
  test::write_file(options_.updater.rollout_bucket, "9999\n");
  const auto stage = [this](int share) {
    const json offer = {{"version", "2.1.0"},
                        {"rollout", share},
                        {"platforms", {{"linux-x86_64", {{"url", server_->url("/pkg")},
                                                         {"signature", *signature_}}}}}};
    server_->set_routes(
        {{"/latest.json", {{"body", offer.dump()}}},
         {"/pkg", {{"body_file", (server_->dir() / "package.tar.gz").string()}}}});
  };
  stage(0);
  auto stopped = install_update(*make_app(), options_);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped.value(), InstallOutcome::nothing_offered);
  expect_installed_unchanged();

  stage(10);
  auto app = make_app();
  auto staged = install_update(*app, options_);
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(staged.value(), InstallOutcome::restarting);
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
}

// Ana saved the program straight into her downloads and started it there: the update is refused
// before anything is downloaded, with a text that says why and where to put the program, and her
// files stay.
TEST_F(InstallUpdate, a_program_saved_into_the_downloads_never_replaces_them) {
  const fs::path home = root_ / "ana";
  const fs::path downloads = home / "Descargas";
  fs::create_directories(downloads);
  test::write_file(downloads / "ruvo_app", "#!/bin/sh\necho 2.0.2\n");
  chmod((downloads / "ruvo_app").c_str(), 0755);
  test::write_file(downloads / "fotos-boda.zip", "las fotos de la boda");
  const auto before = test::list_tree(home);
  options_.updater.executable = downloads / "ruvo_app";
  options_.installer.personal = updates::PersonalFolders{home, {downloads, home / "Escritorio"}};

  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), updates::not_own_folder_text(downloads, build::APP_IDENTIFIER,
                                                       *options_.installer.personal));
  EXPECT_TRUE(app->events().empty());
  EXPECT_TRUE(app->restarts().empty());
  EXPECT_EQ(test::list_tree(home), before);
  EXPECT_EQ(test::read_file(downloads / "fotos-boda.zip"), "las fotos de la boda");
  EXPECT_TRUE(fs::is_empty(temporary_));
}

// A download cut off keeps nothing, and the next call starts afresh and installs.
TEST_F(InstallUpdate, after_a_cut_off_download_the_next_call_starts_afresh) {
  serve("2.1.0", {{"drop_after", 100}});
  auto cut = install_update(*make_app(), options_);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("error reading the response body")) << cut.error();
  expect_installed_unchanged();

  serve("2.1.0", {});
  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome.value(), InstallOutcome::restarting);
  EXPECT_EQ(downloaded(*app, package_->size()), package_->size());
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  EXPECT_EQ(std::distance(fs::directory_iterator(apps_), fs::directory_iterator()), 1);
}

// The network cuts the package at half: the installation goes on from there, the page's
// progress adds up to the package's size, and the new version is installed.
TEST_F(InstallUpdate, a_download_cut_at_half_resumes_and_installs) {
  serve("2.1.0", {{"headers", {{"ETag", "\"2.1.0\""}}},
                  {"ranges", true},
                  {"cut_at", package_->size() / 2},
                  {"cut_once", true},
                  {"chunk_size", 1024}});
  auto app = make_app();
  auto outcome = install_update(*app, options_);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome.value(), InstallOutcome::restarting);
  EXPECT_EQ(event_names(*app), (std::vector<std::string>{"update-progress", "update-finished"}));
  EXPECT_EQ(downloaded(*app, package_->size()), package_->size());
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
  std::vector<std::string> ranges;
  for (const auto& request : server_->requests()) {
    if (request["path"] == "/pkg") ranges.push_back(request["headers"].value("range", ""));
  }
  const std::string rest = "bytes=" + std::to_string(package_->size() / 2) + "-";
  EXPECT_EQ(ranges, (std::vector<std::string>{"", rest}));
}

// The bundle lies on a file system too small for the update (a 512 KiB tmpfs): once for the
// download (a package that does not compress) and once for the unpacking (a package that
// unpacks to far more than it weighs). Each fails with the system's text, and the installed
// bundle is as it was with nothing left beside it.
TEST_F(InstallUpdate, a_full_disk_fails_with_the_systems_text_and_leaves_nothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  std::mt19937 random(20);
  std::string incompressible(1 << 20, '\0');
  for (char& byte : incompressible) byte = static_cast<char>(random());
  const struct {
    std::string name;
    std::string big_file;
    std::vector<std::string> events;
  } cases[] = {
      {"download", incompressible, {"update-progress"}},
      {"unpacking", std::string(4 << 20, 'x'), {"update-progress", "update-finished"}},
  };
  const fs::path small = root_ / "small";
  fs::create_directories(small);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = test::app_bundle_entries("Ruvo.app", "2.1.0");
    entries.push_back(test::file_entry("Ruvo.app/share/big.bin", c.big_file));
    const fs::path package = server_->dir() / ("big-" + c.name + ".tar.gz");
    test::write_file(package, test::make_package(entries));
    serve("2.1.0", {{"body_file", package.string()}},
          updates::encode_base64(
              test::minisign_sign(package, test::fixture_key_dir() / "release.key")));

    const std::string report = test::run_on_small_file_system(small, 512 * 1024, [&] {
      const fs::path bundle = small / "Ruvo";
      test::write_app_bundle(bundle, "2.0.2");
      options_.updater.executable = bundle / "ruvo_app";
      auto app = make_app();
      auto outcome = install_update(*app, options_);
      std::vector<std::string> beside;
      for (const auto& item : fs::directory_iterator(small)) beside.push_back(item.path().filename());
      return json{{"error", outcome ? "" : outcome.error()},
                  {"events", event_names(*app)},
                  {"unchanged", test::list_tree(bundle) == test::app_bundle_tree("2.0.2")},
                  {"beside", beside}}
          .dump();
    });
    const json result = json::parse(report, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << report;
    EXPECT_NE(result["error"].get<std::string>().find("No space left on device"),
              std::string::npos)
        << result["error"];
    EXPECT_EQ(result["events"], json(c.events));
    EXPECT_EQ(result["unchanged"], true);
    EXPECT_EQ(result["beside"], json({"Ruvo"}));
    EXPECT_TRUE(fs::is_empty(temporary_));
  }
}

TEST_F(InstallUpdate, unreachable_release_server_fails_with_the_clients_text) {
  auto app = std::make_shared<FakeApp>(test::updater_config(
      {"https://127.0.0.1:" + std::to_string(test::closed_port()) + "/latest.json"}));
  auto outcome = install_update(*app, options_);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("error sending request for url")) << outcome.error();
  EXPECT_TRUE(app->events().empty());
}

TEST_F(InstallUpdate, cancelled_administrator_step_answers_after_update_finished) {
  if (geteuid() != 0) {
    chmod(apps_.c_str(), 0555);
    // Only a program that root alone may change is handed to pkexec; the test's bundle is this
    // user's.
    options_.installer.root_program = "/usr/bin/true";
  }
  // The configuration reads the checkout, which may be closed to the unprivileged child.
  const AppConfig config = test::updater_config({server_->url("/latest.json")});
  const std::string report = test::run_in_unprivileged_child([this, &config] {
    auto app = std::make_shared<FakeApp>(config);
    auto outcome = install_update(*app, options_);
    return json{{"error", outcome ? "" : outcome.error()},
                {"events", event_names(*app)},
                {"restarts", app->restarts().size()}}
        .dump();
  });
  const json result = json::parse(report, nullptr, false);
  ASSERT_FALSE(result.is_discarded()) << report;
  EXPECT_EQ(result["error"], updates::admin_move_failed_text);
  EXPECT_EQ(result["events"], json({"update-progress", "update-finished"}));
  EXPECT_EQ(result["restarts"], 0);
  EXPECT_EQ(test::read_file(log_), "cancelled\n");
  expect_installed_unchanged();
}

// The runtime's workers are few and shared: an installation whose download stalls must not hold
// one. With a pool of a single worker, the tray's "Buscar actualizaciones" still checks and
// announces the update while the page's installation waits for its package.
TEST_F(InstallUpdate, a_check_from_the_tray_answers_while_an_installation_is_blocked) {
  auto stalling = std::make_unique<test::ReleaseServer>();
  test::write_file(stalling->dir() / "package.tar.gz", *package_);
  stalling->set_routes(
      {{"/latest.json",
        {{"body", json{{"version", "2.1.0"},
                       {"platforms", {{"linux-x86_64", {{"url", stalling->url("/pkg")},
                                                        {"signature", *signature_}}}}}}
                      .dump()}}},
       {"/pkg", {{"body_file", (stalling->dir() / "package.tar.gz").string()},
                 {"stall_after", 100}}}});
  auto app = std::make_shared<FakeApp>(test::updater_config({stalling->url("/latest.json")}), 1);
  const AppHandle handle = app;

  std::promise<Answer> answer;
  PageCall call{.command = "install_update",
                .reply = Reply([&answer](Answer given) { answer.set_value(std::move(given)); })};
  start_install_update(handle, call, [this](const AppHandle& caller) {
    return install_update(*caller, options_);
  });
  app->wait_for_events("update-progress", 1);  // the download has begun, and stalls there

  handle_tray_menu(handle, MenuEvent{tray_check_updates_id}, [this](const AppHandle& caller) {
    check_for_update(*caller, options_.updater, [](std::string_view) {});
  });
  EXPECT_TRUE(app->wait_for_events("update-available", 1, std::chrono::seconds(30)))
      << "the check waited for the blocked installation";

  stalling.reset();  // the download breaks off, and the page hears of it
  const Answer given = answer.get_future().get();
  EXPECT_FALSE(given.ok);
  EXPECT_TRUE(app->restarts().empty());
  expect_installed_unchanged();
}

TEST_F(InstallUpdate, a_second_pass_downloads_beside_the_first_but_never_installs_beside_it) {
  auto app = make_app();
  std::mutex mutex;
  int installing = 0;
  int most_at_once = 0;
  int installations = 0;
  options_.installer.on_step = [&](std::string_view step) {
    if (step == "extracted") {
      std::lock_guard lock(mutex);
      ++installations;
    }
    if (step == "entry") {
      {
        std::lock_guard lock(mutex);
        most_at_once = std::max(most_at_once, ++installing);
      }
      // Holds the first installation until the other pass has its package too.
      app->wait_for_events("update-finished", 2);
      std::lock_guard lock(mutex);
      --installing;
    }
  };
  std::optional<Result<InstallOutcome>> outcomes[2];
  std::thread passes[2];
  for (int i = 0; i < 2; ++i) {
    passes[i] = std::thread([&, i] { outcomes[i].emplace(install_update(*app, options_)); });
  }
  for (auto& pass : passes) pass.join();

  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(*outcome) << outcome->error();
    EXPECT_EQ(outcome->value(), InstallOutcome::restarting);
  }
  EXPECT_EQ(most_at_once, 1);
  EXPECT_EQ(installations, 1);  // the pass that waited found the restart already asked for
  EXPECT_EQ(app->restarts().size(), 1u);
  EXPECT_EQ(downloaded(*app, package_->size()), 2 * package_->size());
  EXPECT_EQ(test::list_tree(bundle_), test::app_bundle_tree("2.1.0"));
}

}  // namespace
}  // namespace ruvo::updates
