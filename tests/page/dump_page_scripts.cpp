// Prints one page script exactly as the program carries it, so that the browser tests run the
// text the program ships rather than the source files.
#include <iostream>
#include <string_view>

#include "services/opener/url_opener.h"
#include "window/page/page_scripts.h"

int main(int argc, char** argv) {
  const std::string_view name = argc == 2 ? argv[1] : "";
  std::string_view script;
  if (name == "outside_link") {
    script = ruvo::page_scripts::outside_link();
  } else if (name == "offline_screen") {
    script = ruvo::page_scripts::offline_screen();
  } else if (name == "title_strip") {
    script = ruvo::page_scripts::title_strip();
  } else if (name == "url_opener_click") {
    std::cout << ruvo::open_links_on_click_script();
    return std::cout ? 0 : 1;
  } else if (name == "url_opener_click_afirma") {
    // As a build that lists afirma among its further link schemes carries it.
    std::cout << ruvo::open_links_on_click_script(ruvo::LinkSchemes::with_extra({"afirma"}).value());
    return std::cout ? 0 : 1;
  } else {
    std::cerr << "usage: dump_page_scripts outside_link|offline_screen|title_strip|url_opener_click[_afirma]\n";
    return 2;
  }
  std::cout << script;
  return std::cout ? 0 : 1;
}
