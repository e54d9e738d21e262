// Where the updater's diagnostic lines go: standard error, or a test's recorder.
#pragma once

#include <functional>
#include <string_view>

namespace ruvo::updates {

using ErrorLineSink = std::function<void(std::string_view line)>;

void write_to_standard_error(std::string_view line);

}  // namespace ruvo::updates
