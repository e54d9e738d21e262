/*
 * Turns JSON arguments into typed C++ values or into a failure that names the key. The typed
 * readers fetch the value through `required`, so a missing key is reported before a wrong type.
 * The path readers build on the string readers and add one check of their own.
 */
#include "bridge/page_args.h"

#include <cmath>

namespace ruvo {
namespace {

using nlohmann::json;

// A std::string can carry a NUL in its middle, where a C path function would stop and use a
// shorter path than the one given.
bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

// Containers are named without their content, which keeps the text short; scalars show their
// value, as in integer `42`.
std::string describe_json_type(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::string: return "string " + value.dump();
    default: return "value";
  }
}

// The pointer leads into the arguments and lives no longer than they do. A null counts as present
// here and fails later as a wrong type.
Result<const json*> PageArgs::required(const char* key) const {
  if (!contains(key)) return invalid(key, std::string("missing required key ") + key);
  return &args_[key];
}

Result<std::string> PageArgs::string(const char* key) const {
  RUVO_TRY_VALUE(value, required(key));
  if (!value->is_string()) return invalid(key, "expected a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> PageArgs::optional_string(const char* key) const {
  if (!has(key)) return std::optional<std::string>();
  RUVO_TRY_VALUE(value, string(key));
  return std::optional<std::string>(std::move(value));
}

Result<std::int64_t> PageArgs::integer(const char* key) const {
  RUVO_TRY_VALUE(found, required(key));
  const json& value = *found;
  // The JSON library also reports unsigned values as integers, so they are handled first. Without
  // the bound, 9223372036854775808 would turn negative. A value stored as floating point, such as
  // 5.0, is refused further down.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return invalid(key, "expected an integer");
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) return invalid(key, "expected an integer");
  return value.get<std::int64_t>();
}

Result<double> PageArgs::number(const char* key) const {
  RUVO_TRY_VALUE(found, required(key));
  const json& value = *found;
  // Integers pass too and are converted, so 3 gives 3.0. The type is tested first because `get`
  // throws on a value that is not a number.
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    return invalid(key, "expected a number");
  }
  return value.get<double>();
}

Result<bool> PageArgs::boolean(const char* key) const {
  RUVO_TRY_VALUE(found, required(key));
  if (!found->is_boolean()) return invalid(key, "expected a boolean");
  return found->get<bool>();
}

Result<std::vector<std::string>> PageArgs::string_list(const char* key) const {
  RUVO_TRY_VALUE(found, required(key));
  const json& value = *found;
  if (!value.is_array()) return invalid(key, "expected a list of strings");
  std::vector<std::string> items;
  // One item of another type fails the whole list; an empty array gives an empty list.
  for (const json& item : value) {
    if (!item.is_string()) return invalid(key, "expected a list of strings");
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::vector<std::string>> PageArgs::path_list(const char* key) const {
  auto items = string_list(key);
  if (!items) return items;
  for (const std::string& item : items.value()) {
    if (holds_nul(item)) return invalid(key, "a path cannot hold a NUL character");
  }
  return items;
}

Result<std::string> PageArgs::path(const char* key) const {
  auto text = string(key);
  if (!text) return text;
  if (holds_nul(text.value())) return invalid(key, "a path cannot hold a NUL character");
  return text;
}

}  // namespace ruvo
