// Staged releases: each user's place, drawn once and kept, and which checks a release with a
// share reaches, against a real HTTPS release server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_support.h"
#include "tests/support/fake_app.h"
#include "updates/rollout_bucket.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeApp;

// Neither `data` nor `ai.ruvo.desktop` exists yet, so the first call has to make the folders as
// well as the file.
TEST(RolloutBucket, is_drawn_once_kept_private_and_never_changes) {
  test::TempDir dir;
  const fs::path file = dir.path() / "data" / "ai.ruvo.desktop" / "update-bucket";
  auto first = rollout_bucket(file);
  ASSERT_TRUE(first) << first.error();
  EXPECT_LT(first.value(), rollout_places);
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
  // the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(test::read_file(file), std::to_string(first.value()) + "\n");
  // A fresh draw on each call could still repeat a place by chance, so one comparison would prove
  // little; twenty in a row show that the stored place is read back.
  for (int check = 0; check < 20; ++check) {
    auto again = rollout_bucket(file);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), first.value());
  }
}

TEST(RolloutBucket, a_damaged_file_is_drawn_again_and_then_kept) {
  // In order: an empty file, text, the first number past the last place (9'999), a negative number
  // and two numbers on one line.
  for (const char* damaged : {"", "abc\n", "10000\n", "-3\n", "12 34\n"}) {
    SCOPED_TRACE(damaged);
    test::TempDir dir;
    const fs::path file = dir.path() / "update-bucket";
    test::write_file(file, damaged);
    auto place = rollout_bucket(file);
    ASSERT_TRUE(place) << place.error();
    // The new place must reach the file and not only the caller; otherwise the next call would
    // find the same damage and draw another.
    EXPECT_EQ(test::read_file(file), std::to_string(place.value()) + "\n");
    EXPECT_EQ(rollout_bucket(file).value(), place.value());
  }
}

// A place is a hundredth of a per cent, and a share takes the places strictly below share × 100.
// For example 12.5 gives 1'250, so 1'249 is within and 1'250 is not; 0.01 gives 1, so only place 0
// is within; 0 takes none.
TEST(RolloutBucket, shares_take_the_places_below_them) {
  const struct {
    double share;
    unsigned place;
    bool within;
  } cases[] = {
      {0, 0, false},       {0, 9'999, false},   {100, 0, true},     {100, 9'999, true},
      {10, 999, true},     {10, 1'000, false},  {12.5, 1'249, true}, {12.5, 1'250, false},
      {0.01, 0, true},     {0.01, 1, false},    {99.99, 9'998, true}, {99.99, 9'999, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(within_rollout(c.share, c.place), c.within) << c.share << "% place " << c.place;
  }
}

// 2.1.0 on the release server, with the share that each case gives.
class StagedRelease : public ::testing::Test {
 protected:
  // One server process serves the whole suite, so routes outlive a test: each test calls serve()
  // before its first check.
  static void SetUpTestSuite() { server_ = new test::ReleaseServer(); }
  static void TearDownTestSuite() { delete server_; }

  // nullopt leaves the `rollout` key out, while json(nullptr) writes it as null; the cases below
  // cover both forms.
  void serve(std::optional<json> rollout) {
    // The checks read only this manifest. Nothing here downloads the package, so /pkg needs no
    // route.
    json manifest = {
        {"version", "2.1.0"},
        {"platforms", {{"linux-x86_64", {{"url", server_->url("/pkg")}, {"signature", "c2ln"}}}}}};
    if (rollout) manifest["rollout"] = *rollout;
    server_->set_routes({{"/latest.json", {{"body", manifest.dump()}}}});
  }

  // One installation, whose user's place is `place`.
  Result<std::optional<AvailableUpdate>> check(unsigned place, CheckOrigin origin) {
    // Each place has its own file, written before the service is created, so the check reads a
    // known place instead of drawing one at random.
    const fs::path bucket = dir_.path() / ("bucket-" + std::to_string(place));
    test::write_file(bucket, std::to_string(place) + "\n");
    UpdaterOptions options{{"linux", "x86_64", "deb"}, {}, test::read_file(test::certificates().ca)};
    options.policy = {};
    options.rollout_bucket = bucket;
    auto service = UpdateService::create(config_, options);
    // A service that could not be created is returned as the check's own error, so callers have a
    // single Result to test.
    if (!service) return std::move(service).take_error();
    return service->check(origin);
  }

  static test::ReleaseServer* server_;
  test::TempDir dir_;
  // This runs whenever a test's fixture object is built and dereferences server_, which works
  // because SetUpTestSuite comes before the first fixture.
  AppConfig config_ = test::updater_config({server_->url("/latest.json")});
};

test::ReleaseServer* StagedRelease::server_ = nullptr;

TEST_F(StagedRelease, a_share_reaches_the_installations_whose_places_lie_within_it) {
  // The inner places are pairs on either side of a share's edge: 999 and 1'000 for 10 %, 4'999 and
  // 5'000 for 50 %. The outer two are the first and last places.
  const unsigned places[] = {0, 999, 1'000, 4'999, 5'000, 9'999};
  const struct {
    const char* name;
    std::optional<json> rollout;
    // The two lists differ only for a partial share: the schedule's check is held to the user's
    // place, a person's check gets the release at any share above 0, and 0 stops both.
    std::vector<bool> scheduled, asked;  // offered, for each place
  } cases[] = {
      {"no share: an older manifest", std::nullopt,
       {true, true, true, true, true, true}, {true, true, true, true, true, true}},
      {"null", json(nullptr), {true, true, true, true, true, true}, {true, true, true, true, true, true}},
      {"100 %", json(100), {true, true, true, true, true, true}, {true, true, true, true, true, true}},
      {"10 %", json(10), {true, true, false, false, false, false},
       {true, true, true, true, true, true}},
      {"50 %", json(50.0), {true, true, true, true, false, false},
       {true, true, true, true, true, true}},
      {"0 %: stopped", json(0), {false, false, false, false, false, false},
       {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.rollout);
    for (std::size_t i = 0; i < std::size(places); ++i) {
      SCOPED_TRACE("place " + std::to_string(places[i]));
      // The first element is spelled out as a pair to fix the list's type; the second can then be
      // bare braces.
      for (const auto& [origin, expected] :
           {std::pair{CheckOrigin::schedule, c.scheduled[i]}, {CheckOrigin::person, c.asked[i]}}) {
        auto offered = check(places[i], origin);
        ASSERT_TRUE(offered) << offered.error();
        EXPECT_EQ(offered->has_value(), expected)
            << (origin == CheckOrigin::person ? "a person's check" : "the schedule's check");
      }
    }
  }
}

// The fixture's check() would write the place itself, so the service is built by hand here with a
// bucket file that does not exist yet.
TEST_F(StagedRelease, a_check_draws_the_users_place_once_and_keeps_it) {
  serve(json(50));
  const fs::path bucket = dir_.path() / "data" / "update-bucket";
  UpdaterOptions options{{"linux", "x86_64", "deb"}, {}, test::read_file(test::certificates().ca)};
  options.policy = {};
  options.rollout_bucket = bucket;
  auto service = UpdateService::create(config_, options);
  ASSERT_TRUE(service) << service.error();
  // At 50 % a drawn place may fall on either side, so this first answer is not asserted but
  // becomes the measure for the later ones.
  auto first = service->check();
  ASSERT_TRUE(first) << first.error();
  const std::string place = test::read_file(bucket);
  for (int i = 0; i < 5; ++i) {
    auto again = service->check();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->has_value(), first->has_value());
    EXPECT_EQ(test::read_file(bucket), place);
  }
  // The place never goes to the release server.
  for (const auto& request : server_->requests()) {
    // The stored text without its newline, plus a closing quote: a file holding 1234 makes the
    // search text 1234", which matches where a string in the logged request ends in those digits.
    EXPECT_EQ(request.dump().find(place.substr(0, place.size() - 1) + "\""), std::string::npos)
        << request.dump();
  }
}

TEST_F(StagedRelease, an_unstaged_release_never_draws_a_place) {
  serve(std::nullopt);
  const fs::path bucket = dir_.path() / "untouched" / "update-bucket";
  UpdaterOptions options{{"linux", "x86_64", "deb"}, {}, test::read_file(test::certificates().ca)};
  options.policy = {};
  options.rollout_bucket = bucket;
  auto service = UpdateService::create(config_, options);
  ASSERT_TRUE(service) << service.error();
  auto offered = service->check();
  ASSERT_TRUE(offered && offered->has_value());
  // The parent folder is tested rather than the file, so even preparing a folder for the place
  // would fail the test.
  EXPECT_FALSE(fs::exists(bucket.parent_path()));
}

TEST_F(StagedRelease, a_share_that_is_not_a_per_cent_fails_the_check_with_a_reason) {
  // The first two have the wrong type, and the last two are numbers outside 0 to 100. The manifest
  // takes a bare number, so "10%" as text is refused.
  const struct {
    json rollout;
    const char* error;
  } cases[] = {
      {"10%", "invalid type for `rollout`: expected a number from 0 to 100"},
      {true, "invalid type for `rollout`: expected a number from 0 to 100"},
      {150, "invalid value for `rollout`: expected a number from 0 to 100"},
      {-1, "invalid value for `rollout`: expected a number from 0 to 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rollout.dump());
    serve(c.rollout);
    // Place 0 lies within every share above 0, so the place itself gives no reason to withhold the
    // release.
    auto offered = check(0, CheckOrigin::schedule);
    ASSERT_FALSE(offered);
    EXPECT_EQ(offered.error(), c.error);
  }
}

}  // namespace
}  // namespace ruvo::updates
