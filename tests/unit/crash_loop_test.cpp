/*
 * Feeds timed process ends to two classes and compares each answer with a table. CrashLoopCounter
 * decides between reloading and asking, and CrashReloadTarget picks the address to reload. Both
 * remember earlier ends, so a case is a sequence replayed in order against one object, with times
 * given as offsets from a default time point.
 */
#include "web_features/crash_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo {
namespace {

using Action = CrashLoopCounter::Action;
constexpr Action reload = Action::reload;
constexpr Action ask = Action::ask;

struct Case {
  std::string name;
  // Runs parallel to actions: the answer to the end at index i is actions[i], so both lists need
  // the same length.
  std::vector<int> ends_at_seconds;
  std::vector<Action> actions;
};

// The minute is exclusive. Ends at 0, 30 and 59 ask, while 0, 30 and 60 reload. With 0, 1, 61 and
// 62 no three neighbouring ends lie closer than 61 seconds, so the answer stays reload.
TEST(CrashLoopCounter, reloads_until_three_ends_fall_within_a_minute) {
  const std::vector<Case> cases = {
      {"one end", {0}, {reload}},
      {"two quick ends", {0, 1}, {reload, reload}},
      {"three quick ends", {0, 1, 2}, {reload, reload, ask}},
      {"a fourth end still asks", {0, 1, 2, 3}, {reload, reload, ask, ask}},
      {"third end just inside the minute", {0, 30, 59}, {reload, reload, ask}},
      {"third end a minute after the first", {0, 30, 60}, {reload, reload, reload}},
      {"ends spread over hours", {0, 100, 200, 300, 400}, {reload, reload, reload, reload, reload}},
      {"a burst after a quiet hour", {0, 3600, 3601, 3602}, {reload, reload, reload, ask}},
      {"the loop ends once the ends slow down", {0, 1, 2, 70, 200},
       {reload, reload, ask, reload, reload}},
      {"two pairs a minute apart", {0, 1, 61, 62}, {reload, reload, reload, reload}},
  };
  const CrashLoopCounter::time_point start{};
  for (const Case& c : cases) {
    // A new counter for each case keeps the ends of one row out of the next row's minute.
    CrashLoopCounter counter;
    for (std::size_t i = 0; i < c.ends_at_seconds.size(); ++i) {
      const auto at = start + std::chrono::seconds(c.ends_at_seconds[i]);
      EXPECT_EQ(counter.record(at), c.actions[i]) << c.name << ", end " << i + 1;
    }
  }
}

TEST(CrashReloadTarget, reloads_the_persons_page_unless_that_page_ended_the_process_again) {
  const std::string start = "https://ruvo.example/dashboard";
  const std::string matter = "https://ruvo.example/matters/12?tab=notes";
  const std::string other = "https://ruvo.example/matters/13";
  struct End {
    int at_seconds;
    std::string shown;
    std::string reloaded;
  };
  struct Case {
    std::string name;
    std::vector<End> ends;
  };
  // The last row shows that only the latest reload counts: matter is refused at 5 seconds because
  // it was just reloaded, but allowed at 10 because the start page was reloaded in between.
  const std::vector<Case> cases = {
      {"the person's page", {{0, matter, matter}}},
      {"no page committed yet", {{0, "", start}}},
      {"a page of another origin", {{0, "https://other.example/x", start}}},
      {"an engine page", {{0, "about:blank", start}}},
      {"the same page ends it again", {{0, matter, matter}, {5, matter, start}}},
      {"the start page ends it again", {{0, start, start}, {5, start, start}}},
      {"the same page a minute later", {{0, matter, matter}, {60, matter, matter}}},
      {"another page soon after", {{0, matter, matter}, {5, other, other}}},
      {"back on the page after the start page",
       {{0, matter, matter}, {5, matter, start}, {10, matter, matter}}},
  };
  const CrashReloadTarget::time_point zero{};
  for (const Case& c : cases) {
    CrashReloadTarget target(start);
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      const End& end = c.ends[i];
      EXPECT_EQ(target.choose(zero + std::chrono::seconds(end.at_seconds), end.shown),
                end.reloaded)
          << c.name << ", end " << i + 1;
    }
  }
}

}  // namespace
}  // namespace ruvo
