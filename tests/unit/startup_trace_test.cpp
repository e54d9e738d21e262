// The start-up trace that the benchmark reads: one line per step, its numbers with a decimal
// point in any locale (the program runs under the person's, often Spanish, once GTK starts).
#include "base/startup_trace.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace ruvo {
namespace {

TEST(StartupTrace, each_step_writes_its_line_with_decimal_points_in_a_spanish_locale) {
  test::TempDir folder;
  const std::string trace = (folder.path() / "trace").string();
  // Read once, at the first step.
  ASSERT_EQ(setenv("RUVO_STARTUP_TRACE", trace.c_str(), 1), 0);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "es_ES.UTF-8"), nullptr)
      << "es_ES.UTF-8 is missing (the test command generates it)";
  { StartupStep step("window"); }
  { StartupStep step("load request"); }
  std::setlocale(LC_NUMERIC, "C");

  std::ifstream file(trace);
  const std::regex line_form(R"(^(window|load request) [0-9]+\.[0-9]{3} [0-9]+\.[0-9]{3}$)");
  std::string line;
  std::vector<std::string> steps;
  while (std::getline(file, line)) {
    std::smatch parts;
    EXPECT_TRUE(std::regex_match(line, parts, line_form)) << line;
    steps.push_back(parts.empty() ? line : parts[1].str());
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"window", "load request"}));
}

}  // namespace
}  // namespace ruvo
