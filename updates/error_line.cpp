/*
 * Writes the text unchanged, adding no newline, and flushes at once.
 */
#include "updates/error_line.h"

#include <cstdio>

namespace ruvo::updates {

void write_to_standard_error(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace ruvo::updates
