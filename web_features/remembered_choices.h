// Small choices the person made in the window (zoom level, camera and microphone answers),
// kept across restarts in $XDG_CONFIG_HOME/<identifier>/choices.ini.
#pragma once

#include <optional>
#include <string>

namespace ruvo::gtk {

class RememberedChoices {
 public:
  explicit RememberedChoices(const std::string& identifier);

  std::optional<std::string> get(const std::string& group, const std::string& key) const;
  // Written at once: the program may end at any time.
  void set(const std::string& group, const std::string& key, const std::string& value);

 private:
  std::string path_;
};

}  // namespace ruvo::gtk
