// A successful installation never answers the page: the call is settled without an answer, and
// the platform, which answers a call whose reply it gets back unanswered, never gets it back.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "bridge/page_call.h"

namespace ruvo {
namespace {

// Stands for the platform's reply slot: it answers with a failure when it is released unsent.
struct Slot {
  explicit Slot(std::vector<Answer>* into) : sent(into) {}
  std::vector<Answer>* sent;
  bool answered = false;
  void send(Answer answer) {
    answered = true;
    sent->push_back(std::move(answer));
  }
  ~Slot() {
    if (!answered) sent->push_back(Answer::failure("the command gave no answer"));
  }
};

Reply reply_into(std::vector<Answer>& sent) {
  auto slot = std::make_shared<Slot>(&sent);
  return Reply([slot](Answer answer) { slot->send(std::move(answer)); });
}

TEST(InstallUpdateAnswer, a_withheld_call_is_never_answered_even_once_released) {
  std::vector<Answer> sent;
  {
    Reply reply = reply_into(sent);
    // The pass ends on a worker, as install_update's does.
    std::thread([copy = reply] { copy.withhold(); }).join();
    EXPECT_TRUE(reply.answered());
    reply(Answer::failure("late"));
  }
  EXPECT_TRUE(sent.empty()) << sent.front().value;
}

TEST(InstallUpdateAnswer, an_answered_call_is_not_withheld_and_a_dropped_one_still_settles) {
  const struct {
    const char* name;
    bool answer_first;
    bool withhold;
    std::size_t sent;
  } cases[] = {
      {"answered, then withheld", true, true, 1},
      {"dropped unanswered", false, false, 1},
  };
  for (const auto& [name, answer_first, withhold, count] : cases) {
    std::vector<Answer> sent;
    {
      Reply reply = reply_into(sent);
      if (answer_first) reply(Answer::success());
      if (withhold) reply.withhold();
    }
    EXPECT_EQ(sent.size(), count) << name;
  }
}

}  // namespace
}  // namespace ruvo
