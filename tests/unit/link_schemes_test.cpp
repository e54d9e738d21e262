// Which link schemes go to other programs: the rule on a scheme, a deployer's list, and the
// opener's command with a build's further schemes.
#include "services/opener/link_schemes.h"

#include <gtest/gtest.h>

#include "config/compiled_config.h"
#include "page_calls.h"
#include "services/opener/url_opener.h"

namespace ruvo {
namespace {

// A scheme starts with a letter and goes on with letters, digits, plus, minus or dot, so
// "1password", "-afirma" and the non-ASCII name fail on form. Case does not matter: "FILE" is
// refused just as "file" is. The colon belongs to the link and not to the scheme, hence the
// refusal of "afirma:".
TEST(LinkSchemes, a_scheme_is_refused_when_malformed_or_reaching_files_script_or_the_program) {
  const struct {
    std::string scheme;
    bool accepted;
  } cases[] = {
      {"afirma", true},        {"ms-word", true},     {"msteams", true},
      {"web+ruvo", true},      {"x.y-z+1", true},     {"AFIRMA", true},
      {"file", false},         {"FILE", false},       {"data", false},
      {"javascript", false},   {"JavaScript", false}, {"blob", false},
      {"about", false},        {"ruvo", false},       {"", false},
      {"1password", false},    {"-afirma", false},    {"afirma:", false},
      {"ms word", false},      {"afirma/", false},    {"señal", false},
  };
  for (const auto& [scheme, accepted] : cases) {
    const Result<> checked = check_link_scheme(scheme);
    EXPECT_EQ(static_cast<bool>(checked), accepted) << scheme;
    if (!checked) {
      // The error quotes the scheme as it was given, so a deployer can find it in a list; an empty
      // one appears as a pair of quotes.
      EXPECT_NE(checked.error().find("\"" + scheme + "\""), std::string::npos) << checked.error();
    }
  }
}

TEST(LinkSchemes, a_deployers_list_is_split_trimmed_and_lower_cased_or_refused_whole) {
  using Schemes = std::vector<std::string>;
  EXPECT_EQ(parse_link_schemes("").value(), Schemes{});
  // Commas and semicolons both separate, and items that are empty after trimming are dropped, so a
  // list of separators alone is an empty list and not an error.
  EXPECT_EQ(parse_link_schemes(" , ;").value(), Schemes{});
  EXPECT_EQ(parse_link_schemes("afirma, MSTeams;ms-word ").value(),
            (Schemes{"afirma", "msteams", "ms-word"}));
  // One bad item refuses the good ones with it, so "afirma,file" does not yield "afirma".
  for (const std::string list : {"afirma,file", "javascript", "afirma;ms word", "afirma,:"}) {
    EXPECT_FALSE(parse_link_schemes(list)) << list;
  }
}

TEST(LinkSchemes, the_defaults_come_first_and_further_schemes_open_only_their_own_links) {
  const LinkSchemes defaults;
  EXPECT_EQ(defaults.url_patterns(),
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(defaults.extra_protocols().empty());
  EXPECT_FALSE(defaults.admits("afirma:sign?id=1"));

  // "HTTPS" is a default once lower-cased and the second "afirma" is a repeat, so two of the four
  // remain, in the order given.
  const LinkSchemes schemes = LinkSchemes::with_extra({"afirma", "HTTPS", "msteams", "afirma"}).value();
  EXPECT_EQ(schemes.extra(), (std::vector<std::string>{"afirma", "msteams"}));
  EXPECT_EQ(schemes.protocols(),
            (std::vector<std::string>{"mailto:", "tel:", "http:", "https:", "afirma:", "msteams:"}));
  EXPECT_EQ(schemes.extra_protocols(), (std::vector<std::string>{"afirma:", "msteams:"}));
  // A link is admitted when it starts with a listed scheme and its colon. The colon tells
  // "afirma:" from "afirmax:", and the match has to be at the very start, which refuses
  // "xafirma:". Unlike the list, a link is not lower-cased first, so "AFIRMA:sign" is refused.
  const struct {
    std::string url;
    bool admitted;
  } cases[] = {
      {"afirma://sign?op=sign&id=7", true}, {"afirma:sign", true},
      {"msteams:/l/meetup-join/1", true},   {"https://example.org/", true},
      {"AFIRMA:sign", false},               {"afirmax:sign", false},
      {"ms-word:ofe|u|https://x/", false},  {"file:///etc/passwd", false},
      {"xafirma:sign", false},              {"afirma", false},
  };
  for (const auto& [url, admitted] : cases) EXPECT_EQ(schemes.admits(url), admitted) << url;
  EXPECT_FALSE(LinkSchemes::with_extra({"afirma", "data"}));
}

TEST(LinkSchemes, the_opener_scope_lists_exactly_the_builds_schemes) {
  const auto config = config::compiled_config().value();
  // The scope in the permissions and the list of link schemes both have to know each scheme. The
  // vectors are compared whole, so an extra pattern or another order fails too.
  const auto& scope = config.permissions.global_scopes.at("opener").allow;
  std::vector<std::string> patterns;
  for (const auto& value : scope) patterns.push_back(value["url"]);
  EXPECT_EQ(patterns, config::link_schemes().url_patterns());
}

// The opener's command with a build that lists afirma and msteams, msteams with no program.
struct OpenerWithSchemes {
  AppConfig config = config::compiled_config().value();
  // Held by pointer so that it can be built in the constructor's body, after config has been given
  // the further patterns.
  std::unique_ptr<CommandDispatch> dispatch;
  std::vector<std::string> opened;

  OpenerWithSchemes() {
    for (const char* pattern : {"afirma:*", "msteams:*"}) {
      // Has to happen before the dispatch and the commands below receive the permissions, and it
      // must name the same schemes as the LinkSchemes passed at the end.
      config.permissions.global_scopes["opener"].allow.push_back({{"url", pattern}});
    }
    dispatch = std::make_unique<CommandDispatch>(config.permissions,
                                                 config.locations.frontend_location);
    add_opener_commands(
        *dispatch, config.permissions,
        {.open_url = [this](const std::string& url) -> Result<> {
           if (url.starts_with("msteams:")) return failure(no_link_handler_text(url));
           // Reached only by links that a program takes, so opened stays empty for a refused link
           // and for one without a program.
           opened.push_back(url);
           return success();
         },
         .reveal = {}},
        LinkSchemes::with_extra({"afirma", "msteams"}).value());
  }
};

TEST(LinkSchemes, open_url_hands_listed_schemes_to_their_program_and_says_when_there_is_none) {
  // The errors tell two stages apart. "ms-word:" and "file:" are not listed and are turned down as
  // not allowed, while "msteams:" is listed, gets as far as open_url and fails there for want of a
  // program.
  OpenerWithSchemes opener;
  const struct {
    std::string url;
    std::optional<std::string> error;
  } cases[] = {
      {"afirma://sign?op=sign&id=7", std::nullopt},
      {"https://example.org/", std::nullopt},
      {"msteams:/l/chat/0", "Cannot open url msteams:/l/chat/0: no program on this computer "
                            "opens msteams: links"},
      {"ms-word:ofe|u|https://x/", "Not allowed to open url ms-word:ofe|u|https://x/"},
      {"file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
  };
  for (const auto& [url, error] : cases) {
    // Emptied for each row, so that the list afterwards shows what this one call opened.
    opener.opened.clear();
    const Answer answer = testing::call_from_page(*opener.dispatch, "plugin:opener|open_url",
                                                  {{"url", url}});
    EXPECT_EQ(answer.ok, !error) << url << answer.value.dump();
    if (error) {
      EXPECT_EQ(answer.value, *error);
      EXPECT_TRUE(opener.opened.empty()) << url;
    } else {
      EXPECT_EQ(opener.opened, std::vector<std::string>{url});
    }
  }
}

}  // namespace
}  // namespace ruvo
