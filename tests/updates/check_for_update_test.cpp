// check_for_update against a real HTTPS release server, with an application that records the
// events it emits and the lines written for standard error.
#include <gtest/gtest.h>

#include <mutex>

#include "test_support.h"
#include "tests/support/fake_app.h"
#include "updates/check_for_update.h"
#include "updates/setup_updater.h"

namespace ruvo::updates {
namespace {

using nlohmann::json;
using testing::FakeApp;

// GoogleTest builds a new fixture object for each TEST_F, so lines_ and outcome_ start empty in
// every test, while the static server is created once and shared by the whole suite. Each test
// therefore sets the routes it depends on before running a check.
class CheckForUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test::ReleaseServer(); }
  static void TearDownTestSuite() { delete server_; }

  // Runs one check on a worker of the app's runtime and waits for it.
  void run_check(FakeApp& app) {
    // The three target parts correspond to the manifest key "darwin-aarch64-app". The CA file is
    // passed so that the test server's certificate can be verified.
    const updates::UpdaterOptions options{{"darwin", "aarch64", "app"}, {},
                                          test::read_file(test::certificates().ca)};
    std::mutex done_mutex;
    std::condition_variable done_signal;
    bool done = false;
    app.runtime().spawn([&] {
      // The task writes the fixture's members and captures locals by reference, so run_check must
      // not return until the task has finished with them.
      outcome_ = check_for_update(app, options,
                                  [this](std::string_view line) { lines_.emplace_back(line); });
      // Notifying with the mutex held keeps the waiter from returning and destroying the condition
      // variable during notify_all. The same mutex makes outcome_ and lines_ visible to the test
      // thread.
      std::lock_guard lock(done_mutex);
      done = true;
      done_signal.notify_all();
    });
    std::unique_lock lock(done_mutex);
    // The predicate covers a task that finishes before the wait begins, as well as spurious
    // wakeups.
    done_signal.wait(lock, [&] { return done; });
  }

  void serve(const json& manifest) {
    server_->set_routes({{"/latest.json", {{"body", manifest.dump()}}}});
  }

  static test::ReleaseServer* server_;
  // Grows across successive run_check calls within one test; run_check does not clear it.
  std::vector<std::string> lines_;
  updates::UpdateCheckOutcome outcome_;
};

test::ReleaseServer* CheckForUpdate::server_ = nullptr;

json manifest(json version, std::optional<json> notes, json platforms) {
  json body = {{"version", version}, {"platforms", platforms}};
  // With nullopt the key is left out altogether, which is a different input from an empty string.
  if (notes) body["notes"] = *notes;
  return body;
}

const json darwin_entry = {
    {"darwin-aarch64-app", {{"url", "https://p/app.tar.gz"}, {"signature", "c2ln"}}}};

TEST_F(CheckForUpdate, announces_an_offer_with_body_before_version) {
  const struct {
    const char* name;
    json manifest;
    // Compared as serialized text, so key order and null versus "" both matter. The rows show
    // "v2.1.0" announced as "2.1.0", pre-release and build parts kept, and missing notes sent as
    // null.
    std::string payload;
  } cases[] = {
      {"notes", manifest("v2.1.0", "Mejoras", darwin_entry),
       R"({"body":"Mejoras","version":"2.1.0"})"},
      {"no notes", manifest("2.1.0-beta.2+7", std::nullopt, darwin_entry),
       R"({"body":null,"version":"2.1.0-beta.2+7"})"},
      {"empty notes", manifest("2.1.0", "", darwin_entry), R"({"body":"","version":"2.1.0"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.manifest);
    FakeApp app(test::updater_config({server_->url("/latest.json")}));
    run_check(app);
    const auto events = app.events();
    // Stops the test here on a wrong count, because the next lines index events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "update-available");
    EXPECT_EQ(events[0].second.dump(), c.payload);
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(outcome_.kind, updates::UpdateCheckOutcome::Kind::offered);
    EXPECT_EQ(outcome_.version, events[0].second["version"].get<std::string>());
  }
}

TEST_F(CheckForUpdate, stays_silent_when_nothing_is_offered) {
  // Two routes to the same result: a 204 reply without a manifest, and a manifest that has an
  // entry for this platform but whose version, 2.0.2, is not offered.
  const json routes[] = {
      {{"/latest.json", {{"status", 204}}}},
      {{"/latest.json", {{"body", manifest("2.0.2", "x", darwin_entry).dump()}}}},
  };
  for (const auto& route : routes) {
    server_->set_routes(route);
    FakeApp app(test::updater_config({server_->url("/latest.json")}));
    run_check(app);
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(outcome_.kind, updates::UpdateCheckOutcome::Kind::up_to_date);
  }
}

TEST_F(CheckForUpdate, writes_one_line_per_failure) {
  const std::string unreachable =
      "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/latest.json";
  // Version 2.0.2 counts as up to date in the previous test, so this case also shows that a
  // missing platform entry is reported as a failure even when the version would not be offered.
  serve(manifest("2.0.2", "x", {{"linux-x86_64", {{"url", "https://p/l"}, {"signature", "s"}}}}));
  const struct {
    const char* name;
    std::vector<std::string> endpoints;
    std::string line_start;
  } cases[] = {
      {"no endpoints", {}, "[updater] init error: Updater does not have any endpoints set.\n"},
      {"no entry for this platform", {server_->url("/latest.json")},
       "[updater] check failed: None of the fallback platforms `[\"darwin-aarch64-app\", "
       "\"darwin-aarch64\"]` were found in the response `platforms` object\n"},
      {"unreachable", {unreachable}, "[updater] check failed: error sending request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would find two lines, its own and the one left by the first.
    lines_.clear();
    FakeApp app(test::updater_config(c.endpoints));
    run_check(app);
    EXPECT_TRUE(app.events().empty());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(lines_[0].starts_with(c.line_start)) << lines_[0];
    EXPECT_TRUE(lines_[0].ends_with("\n"));
    // The first newline must be the last character. For rows whose line_start ends in a newline,
    // this pins the entire line, while the unreachable row fixes only its beginning.
    EXPECT_EQ(lines_[0].find('\n'), lines_[0].size() - 1);
    // The person who asked is told the same reason.
    EXPECT_EQ(outcome_.kind, updates::UpdateCheckOutcome::Kind::failed);
    // outcome_.error carries the bare reason, without prefix or newline. For the first row it must
    // be "Updater does not have any endpoints set.", which rebuilds the written line exactly.
    EXPECT_EQ(lines_[0], "[updater] " + std::string(c.line_start.starts_with("[updater] init")
                                                        ? "init error: "
                                                        : "check failed: ") +
                             outcome_.error + "\n");
  }
}

TEST_F(CheckForUpdate, overlapping_checks_each_announce_the_offer) {
  serve(manifest("2.1.0", "Mejoras", darwin_entry));
  FakeApp app(test::updater_config({server_->url("/latest.json")}));
  const updates::UpdaterOptions options{{"darwin", "aarch64", "app"}, {},
                                        test::read_file(test::certificates().ca)};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  for (int i = 0; i < 2; ++i) {
    app.runtime().spawn([&] {
      // The outcome is dropped and the writer does nothing, so the two tasks share no fixture
      // members; done is guarded by the mutex.
      check_for_update(app, options, [](std::string_view) {});
      std::lock_guard lock(mutex);
      ++done;
      finished.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done == 2; });
  // Two events for one version show that checks are not merged and an offer already announced is
  // not suppressed.
  EXPECT_EQ(app.events().size(), 2u);
}

// Jumps to each deadline and stops after a number of sleeps.
class CountingClock final : public Clock {
 public:
  explicit CountingClock(int sleeps) : sleeps_left_(sleeps) {}
  time_point now() const override { return now_; }
  bool sleep_until(time_point deadline) override {
    // The test precedes the decrement, so a count of 3 allows three sleeps and the fourth call
    // returns false. The counter may then fall below zero, hence <= rather than ==.
    if (sleeps_left_-- <= 0) return false;
    // Time never moves backwards: a deadline already reached, such as an immediate tick, leaves
    // now_ unchanged.
    now_ = std::max(now_, deadline);
    return true;
  }
  void stop() override { sleeps_left_ = 0; }

 private:
  time_point now_{};
  int sleeps_left_;
};

TEST_F(CheckForUpdate, background_task_checks_on_the_runtime_clock_and_writes_to_stderr) {
  // Three sleeps: 30 s, the timer's immediate first tick, one period.
  auto app = std::make_shared<FakeApp>(test::updater_config({}), 2,
                                       std::make_shared<CountingClock>(3));
  ::testing::internal::CaptureStderr();
  // Capture has to be running before this call. The text is collected right after it returns, so
  // the test relies on all the checks having written their lines by then.
  setup_updater(app);
  const std::string written = ::testing::internal::GetCapturedStderr();
  std::string line = "[updater] init error: Updater does not have any endpoints set.\n";
  // With no endpoints every check writes the same line, so the text counts the checks: one per
  // successful sleep, and none after sleep_until returns false.
  EXPECT_EQ(written, line + line + line);
  EXPECT_TRUE(app->events().empty());
}

}  // namespace
}  // namespace ruvo::updates
