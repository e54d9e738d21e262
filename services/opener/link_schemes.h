// The link schemes the shell hands to other programs: web, mail and phone addresses always, and
// the further schemes a build lists, such as afirma: for the signing program that takes it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo {

// The opener's URL patterns for the schemes every build opens, in the order its scope lists them.
inline constexpr std::array<std::string_view, 4> default_link_patterns = {
    "mailto:*", "tel:*", "http://*", "https://*"};

// Success when `scheme` (without its colon) is a URI scheme, a letter followed by letters,
// digits, "+", "-" or ".", that may be handed to another program; else the reason it may not.
Result<> check_link_scheme(std::string_view scheme);

// The schemes of a list as a deployer writes it ("afirma, msteams;ms-word"): separated by commas
// or semicolons, blanks around each ignored, in lower case. Fails on the first refused one.
Result<std::vector<std::string>> parse_link_schemes(std::string_view list);

class LinkSchemes {
 public:
  // The default schemes only.
  LinkSchemes() = default;
  // The default schemes and `extra` ones, each checked.
  static Result<LinkSchemes> with_extra(const std::vector<std::string>& extra);

  // True when `url` is an address of one of the schemes, its scheme in lower case as browsers
  // write it.
  bool admits(std::string_view url) const;
  // Glob patterns ("*" for any run of characters): the defaults', then "afirma:*" and the like.
  std::vector<std::string> url_patterns() const;
  // The schemes as a URL's protocol spells them ("mailto:", ...), in the order of the patterns.
  std::vector<std::string> protocols() const;
  // The further schemes alone, without their colons.
  const std::vector<std::string>& extra() const { return extra_; }
  // The protocols of the further schemes alone: the window never loads them, so any click on
  // such a link is theirs.
  std::vector<std::string> extra_protocols() const;

 private:
  std::vector<std::string> extra_;
};

}  // namespace ruvo
