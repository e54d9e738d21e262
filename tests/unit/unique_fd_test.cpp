// The owner of a file descriptor: each descriptor is closed exactly once, by its last owner.
#include "base/unique_fd.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace ruvo {
namespace {

bool is_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

// The two ends of a new pipe, each closed by the test when no owner did.
class UniqueFdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(ends_), 0); }
  void TearDown() override {
    for (const int end : ends_) {
      if (is_open(end)) close(end);
    }
  }

  int ends_[2] = {-1, -1};
  const int& first_ = ends_[0];
  const int& second_ = ends_[1];
};

TEST_F(UniqueFdTest, closes_what_it_holds_when_it_goes) {
  {
    const UniqueFd owner(first_);
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.get(), first_);
    EXPECT_TRUE(is_open(first_));
  }
  EXPECT_FALSE(is_open(first_));
  // What a failed open gives owns nothing.
  EXPECT_FALSE(UniqueFd(-1));
  EXPECT_FALSE(UniqueFd());
}

TEST_F(UniqueFdTest, a_move_hands_the_descriptor_over_and_closes_the_one_replaced) {
  UniqueFd taker;
  {
    UniqueFd giver(first_);
    taker = std::move(giver);
    EXPECT_FALSE(giver);
  }
  EXPECT_TRUE(is_open(first_)) << "the emptied owner closed it";
  UniqueFd replaced(second_);
  replaced = std::move(taker);
  EXPECT_FALSE(is_open(second_));
  {
    const UniqueFd built(std::move(replaced));
    EXPECT_EQ(built.get(), first_);
    EXPECT_FALSE(replaced);
  }
  EXPECT_FALSE(is_open(first_));
}

TEST_F(UniqueFdTest, release_gives_the_descriptor_up_open) {
  {
    UniqueFd owner(first_);
    EXPECT_EQ(owner.release(), first_);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(is_open(first_));
}

TEST_F(UniqueFdTest, reset_closes_the_held_descriptor_unless_it_is_taken_again) {
  UniqueFd owner(first_);
  owner.reset(first_);
  EXPECT_TRUE(is_open(first_));
  owner.reset(second_);
  EXPECT_FALSE(is_open(first_));
  EXPECT_EQ(owner.get(), second_);
  owner.reset();
  EXPECT_FALSE(is_open(second_));
  EXPECT_FALSE(owner);
}

}  // namespace
}  // namespace ruvo
