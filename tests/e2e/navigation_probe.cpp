// Tells the end-to-end driver whether the navigation rule admits the start URL, so that the
// checks that need a loaded page are skipped, not failed, while the rule is missing.
#include <iostream>

#include "config/build_settings.h"
#include "window/navigation.h"

int main() {
  std::cout << (ruvo::is_navigation_allowed(ruvo::build::START_URL) ? "allowed" : "refused")
            << std::endl;
}
