// Typed reading of a page call's arguments. Every failure is the one "invalid args" text that
// names the key and the command, so pages see the same wording from every service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ruvo {

// The answer's text for a call whose argument `key` is missing or of the wrong kind.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view why);

// How a JSON value is described when it has the wrong type: "string \"x\"", "map", ...
std::string describe_json_type(const nlohmann::json& value);

class PageArgs {
 public:
  // `args` must outlive this reader.
  PageArgs(const nlohmann::json& args, std::string_view command) : args_(args), command_(command) {}

  // Present, null included.
  bool contains(const char* key) const { return args_.is_object() && args_.contains(key); }
  // Present and not null.
  bool has(const char* key) const { return contains(key) && !args_[key].is_null(); }
  // The value of `key`, or the "missing required key" failure. Arguments that are not a map
  // hold no keys.
  Result<const nlohmann::json*> required(const char* key) const;

  Result<std::string> string(const char* key) const;
  // Absent or null gives nullopt; any other value must be a string.
  Result<std::optional<std::string>> optional_string(const char* key) const;
  Result<std::int64_t> integer(const char* key) const;
  // A finite number.
  Result<double> number(const char* key) const;
  Result<bool> boolean(const char* key) const;
  // A list of strings; `path_list` also refuses a NUL inside a string, which no path holds.
  Result<std::vector<std::string>> string_list(const char* key) const;
  Result<std::vector<std::string>> path_list(const char* key) const;
  // A string that can be a path: no NUL inside.
  Result<std::string> path(const char* key) const;

  // The failure for `key` with the reason `why`.
  Error invalid(std::string_view key, std::string_view why) const {
    return failure(invalid_args(key, command_, why));
  }
  std::string_view command() const { return command_; }

 private:
  const nlohmann::json& args_;
  std::string_view command_;
};

}  // namespace ruvo
