/*
 * Feeds pairs of addresses to same_origin and compares the result with a fixed expectation, in
 * both argument orders.
 */
#include "base/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo {
namespace {

struct Case {
  std::string a;
  std::string b;
  bool same;
};

TEST(Origin, compares_scheme_host_and_effective_port) {
  // Writing out :443 changes nothing for https, while 8443 against 8444 differs. Equal text is not
  // enough: about:blank, and the empty string, do not match themselves.
  const std::vector<Case> cases = {
      {"https://app.example.com/dashboard", "https://app.example.com/other?x=1#y", true},
      {"https://app.example.com/", "https://app.example.com:443/", true},
      {"https://APP.example.com/", "https://app.example.com/", true},
      {"https://localhost:8443/a", "https://localhost:8443/b", true},
      {"https://localhost:8443/a", "https://localhost:8444/a", false},
      {"https://localhost:8443/a", "http://localhost:8443/a", false},
      {"https://app.example.com/", "https://evil.example.com/", false},
      {"https://app.example.com/", "https://app.example.com.evil.org/", false},
      {"https://app.example.com/", "https://sub.app.example.com/", false},
      {"https://app.example.com/", "https://app.example.com@evil.org/", false},
      {"about:blank", "about:blank", false},
      {"https://app.example.com/", "not a url", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " vs " << c.b;
    // The swapped call pins symmetry, so a check that merely looks for one address at the start of
    // the other would fail here.
    EXPECT_EQ(same_origin(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace ruvo
