// Gives each identifier to GLib's own check, the one the program meets when it starts, and
// fails when GLib's verdict differs from the expected one.
//   application_id_check passes|fails IDENTIFIER [passes|fails IDENTIFIER ...]
#include <gio/gio.h>

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::cerr << "usage: application_id_check passes|fails IDENTIFIER ...\n";
    return 2;
  }
  int disagreements = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const bool expected = std::string_view(argv[i]) == "passes";
    const bool valid = g_application_id_is_valid(argv[i + 1]);
    std::cout << (valid ? "valid  " : "invalid") << " " << argv[i + 1] << "\n";
    if (valid != expected) {
      std::cerr << "GLib finds \"" << argv[i + 1] << "\" " << (valid ? "valid" : "invalid")
                << ", the configure check " << (expected ? "accepts" : "refuses") << " it\n";
      ++disagreements;
    }
  }
  return disagreements == 0 ? 0 : 1;
}
