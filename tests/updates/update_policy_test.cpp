// The administrator's update policy: the file and who may change it, and what each setting does
// to checks against a real HTTPS release server (which requests reach it, and which not).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <mutex>

#include "base/translation.h"
#include "shell_menus/update_check_answer.h"
#include "test_support.h"
#include "tests/support/fake_app.h"
#include "updates/check_for_update.h"
#include "updates/update_policy.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeApp;

// The policy of `text`, in a root-owned folder as /etc/<identifier> is, and the warnings given.
struct ReadPolicy {
  UpdatePolicy policy;
  std::vector<std::string> warnings;
};

class PolicyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a root-owned policy folder needs root";
    folder_ = fs::canonical(dir_.path()) / "etc-ruvo";
    fs::create_directory(folder_);
    chmod(folder_.c_str(), 0755);
    file_ = folder_ / "policy.json";
  }

  ReadPolicy read() {
    ReadPolicy read;
    read.policy = read_update_policy(
        file_, [&read](std::string_view line) { read.warnings.emplace_back(line); });
    return read;
  }

  void write(std::string_view text, mode_t mode = 0644) {
    test::write_file(file_, text);
    chmod(file_.c_str(), mode);
  }

  test::TempDir dir_;
  fs::path folder_, file_;
};

TEST_F(PolicyFile, without_a_file_updates_are_automatic_without_a_word) {
  const auto read = this->read();
  EXPECT_EQ(read.policy.mode, UpdateMode::automatic);
  EXPECT_FALSE(read.policy.mirror);
  EXPECT_FALSE(read.policy.proxy);
  EXPECT_TRUE(read.warnings.empty());
}

TEST_F(PolicyFile, reads_each_setting) {
  const struct {
    const char* text;
    UpdateMode mode;
    std::optional<std::string> mirror, proxy;
  } cases[] = {
      {R"({})", UpdateMode::automatic, {}, {}},
      {R"({"updates": "automatic"})", UpdateMode::automatic, {}, {}},
      {R"({"updates": "on-request"})", UpdateMode::on_request, {}, {}},
      {R"({"updates": "off"})", UpdateMode::off, {}, {}},
      {R"({"mirror": "https://updates.bufete.es/ruvo/latest.json"})", UpdateMode::automatic,
       "https://updates.bufete.es/ruvo/latest.json", {}},
      {R"({"updates": "on-request", "proxy": "http://proxy.bufete.es:3128"})",
       UpdateMode::on_request, {}, "http://proxy.bufete.es:3128"},
      {R"({"proxy": "socks5h://10.0.0.1:1080"})", UpdateMode::automatic, {},
       "socks5h://10.0.0.1:1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    const auto read = this->read();
    EXPECT_TRUE(read.warnings.empty()) << read.warnings[0];
    EXPECT_EQ(read.policy.mode, c.mode);
    EXPECT_EQ(read.policy.mirror, c.mirror);
    EXPECT_EQ(read.policy.proxy, c.proxy);
  }
}

TEST_F(PolicyFile, a_bad_file_gives_the_defaults_and_says_why) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"updates: off", "it is not JSON"},
      {"", "it is not JSON"},
      {R"(["off"])", "it is not a JSON object"},
      {R"({"updates": "never"})", R"(`updates` must be "automatic", "on-request" or "off")"},
      {R"({"updates": false})", "`updates` must be a string, not boolean"},
      {R"({"updates": "off", "mirorr": "https://m/latest.json"})", "unknown key `mirorr`"},
      {R"({"mirror": "http://updates.bufete.es/latest.json"})", "`mirror` must be an https URL"},
      {R"({"mirror": "updates.bufete.es"})", "`mirror` must be an https URL"},
      {R"({"mirror": 7})", "`mirror` must be a string, not number"},
      {R"({"proxy": "ftp://proxy:21"})", "`proxy` must be a URL"},
      {R"({"proxy": "proxy.bufete.es:3128"})", "`proxy` must be a URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    const auto read = this->read();
    EXPECT_EQ(read.policy.mode, UpdateMode::automatic);
    EXPECT_FALSE(read.policy.mirror);
    EXPECT_FALSE(read.policy.proxy);
    ASSERT_EQ(read.warnings.size(), 1u);
    const std::string& line = read.warnings[0];
    EXPECT_TRUE(line.starts_with("[updater] ignoring the update policy " + file_.string() + ": "))
        << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("\n"));
  }
}

TEST_F(PolicyFile, a_proxy_password_never_reaches_the_warning) {
  write(R"({"proxy": "ftp://ana:s3creto@proxy:21"})");
  const auto read = this->read();
  ASSERT_EQ(read.warnings.size(), 1u);
  EXPECT_EQ(read.warnings[0].find("s3creto"), std::string::npos) << read.warnings[0];
}

TEST_F(PolicyFile, is_ignored_when_anyone_but_root_may_change_it) {
  constexpr uid_t nobody = 65534;
  const struct {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& file)> make;
    std::function<fs::path(const fs::path& folder, const fs::path& file)> named;
  } cases[] = {
      {"group may write the file", [](auto&, auto& file) { chmod(file.c_str(), 0664); },
       [](auto&, auto& file) { return file; }},
      {"others may write the file", [](auto&, auto& file) { chmod(file.c_str(), 0646); },
       [](auto&, auto& file) { return file; }},
      {"a user owns the file", [](auto&, auto& file) { (void)chown(file.c_str(), nobody, 0); },
       [](auto&, auto& file) { return file; }},
      {"group may write the folder", [](auto& folder, auto&) { chmod(folder.c_str(), 0775); },
       [](auto& folder, auto&) { return folder; }},
      {"a user owns the folder", [](auto& folder, auto&) { (void)chown(folder.c_str(), nobody, 0); },
       [](auto& folder, auto&) { return folder; }},
      {"others may write the folder above",
       [](auto& folder, auto&) { chmod(folder.parent_path().c_str(), 0777); },
       [](auto& folder, auto&) { return folder.parent_path(); }},
      {"a link to a root-owned policy",
       [](auto& folder, auto& file) {
         fs::rename(file, folder / "elsewhere.json");
         fs::create_symlink(folder / "elsewhere.json", file);
       },
       [](auto&, auto& file) { return file; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(folder_.parent_path().c_str(), 0700);
    (void)chown(folder_.c_str(), 0, 0);
    chmod(folder_.c_str(), 0755);
    fs::remove(file_);
    fs::remove(folder_ / "elsewhere.json");
    write(R"({"updates": "off"})");
    ASSERT_EQ(read().policy.mode, UpdateMode::off);  // as root keeps it, it counts

    c.make(folder_, file_);
    const auto read = this->read();
    EXPECT_EQ(read.policy.mode, UpdateMode::automatic);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find(c.named(folder_, file_).string() +
                                    " may be changed by a user other than root"),
              std::string::npos)
        << read.warnings[0];
  }
}

TEST_F(PolicyFile, a_sticky_folder_that_anyone_may_write_keeps_roots_file_as_tmp_does) {
  chmod(folder_.c_str(), 01777);
  write(R"({"updates": "on-request"})");
  const auto read = this->read();
  EXPECT_TRUE(read.warnings.empty());
  EXPECT_EQ(read.policy.mode, UpdateMode::on_request);
}

TEST(UpdatePolicyPath, lies_in_etc_under_the_identifier) {
  EXPECT_EQ(update_policy_path(), fs::path("/etc/ai.ruvo.desktop/policy.json"));
}

// Checks with a policy against the release server, which offers 2.1.0 at /latest.json and at
// the mirror's /mirror/latest.json.
class PolicyChecks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test::ReleaseServer(); }
  static void TearDownTestSuite() { delete server_; }

  void SetUp() override {
    const json manifest = {
        {"version", "2.1.0"},
        {"platforms",
         {{"linux-x86_64", {{"url", server_->url("/pkg")}, {"signature", "c2ln"}}}}}};
    server_->set_routes({{"/latest.json", {{"body", manifest.dump()}}},
                         {"/mirror/latest.json", {{"body", manifest.dump()}}}});
  }

  UpdaterOptions options(UpdatePolicy policy) {
    UpdaterOptions options{{"linux", "x86_64", "deb"}, {}, test::read_file(test::certificates().ca)};
    options.policy = std::move(policy);
    options.rollout_bucket = dir_.path() / "update-bucket";
    return options;
  }

  UpdateCheckOutcome check(FakeApp& app, const UpdaterOptions& options, CheckOrigin origin) {
    UpdateCheckOutcome outcome;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    app.runtime().spawn([&] {
      auto ended = check_for_update(app, options,
                                    [this](std::string_view line) { lines_.emplace_back(line); },
                                    origin);
      std::lock_guard lock(mutex);
      outcome = std::move(ended);
      done = true;
      finished.notify_all();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    return outcome;
  }

  std::vector<std::string> paths_asked() {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests()) paths.push_back(request["path"]);
    return paths;
  }

  static test::ReleaseServer* server_;
  test::TempDir dir_;
  std::vector<std::string> lines_;
};

test::ReleaseServer* PolicyChecks::server_ = nullptr;

TEST_F(PolicyChecks, updates_off_leave_no_request_on_the_wire_no_event_and_no_line) {
  FakeApp app(test::updater_config({server_->url("/latest.json")}));
  for (const auto origin : {CheckOrigin::schedule, CheckOrigin::person}) {
    EXPECT_EQ(check(app, options({UpdateMode::off, {}, {}}), origin).kind,
              UpdateCheckOutcome::Kind::managed);
  }
  // Nor can any other way in reach the release server.
  auto service = UpdateService::create(app.config(), options({UpdateMode::off, {}, {}}));
  ASSERT_FALSE(service);
  EXPECT_EQ(service.error(), managed_updates_text);
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(paths_asked().empty());
}

TEST_F(PolicyChecks, on_request_still_answers_a_persons_check) {
  FakeApp app(test::updater_config({server_->url("/latest.json")}));
  const auto outcome = check(app, options({UpdateMode::on_request, {}, {}}), CheckOrigin::person);
  EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::offered);
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(paths_asked(), std::vector<std::string>{"/latest.json"});
}

TEST_F(PolicyChecks, a_mirror_gets_every_check_and_the_release_server_none) {
  FakeApp app(test::updater_config({server_->url("/latest.json")}));
  const auto policy = options({UpdateMode::automatic, server_->url("/mirror/latest.json"), {}});
  for (const auto origin : {CheckOrigin::schedule, CheckOrigin::person, CheckOrigin::schedule}) {
    EXPECT_EQ(check(app, policy, origin).kind, UpdateCheckOutcome::Kind::offered);
  }
  EXPECT_EQ(paths_asked(), std::vector<std::string>(3, "/mirror/latest.json"));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PolicyChecks, the_policys_proxy_goes_with_every_request_and_none_leaves_the_desktops) {
  FakeApp app(test::updater_config({server_->url("/latest.json")}));
  for (const std::optional<std::string>& proxy : {std::optional<std::string>(),
                                                 std::optional<std::string>("http://p.bufete.es:3128")}) {
    auto service =
        UpdateService::create(app.config(), options({UpdateMode::automatic, {}, proxy}));
    ASSERT_TRUE(service) << service.error();
    EXPECT_EQ(service->request().proxy, proxy);
  }
}

TEST(ManagedUpdates, a_persons_check_is_answered_in_spanish_where_the_policy_turned_them_off) {
  setenv("LANGUAGE", "es", 1);
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr)
      << "es_ES.UTF-8 is missing (the test command generates it)";
  use_translations(RUVO_LOCALE_DIR);
  const auto answer =
      update_check_answer({UpdateCheckOutcome::Kind::managed, {}, {}}, "2.0.2");
  EXPECT_EQ(answer.title, "Actualizaciones gestionadas por su organización");
  EXPECT_EQ(answer.title, managed_updates_text);  // the page hears the same words
}

}  // namespace
}  // namespace ruvo::updates
