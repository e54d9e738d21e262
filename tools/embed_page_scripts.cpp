// Build-time tool: writes page scripts into a C++ header as string constants in a given
// namespace, with each __NAME_JSON__ placeholder replaced by the setting NAME (given as
// --set NAME=VALUE) as a JSON string literal, so that no setting can end its literal early or
// add code of its own.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view raw_delimiter = "ruvo_js";

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return static_cast<bool>(in);
}

// ensure_ascii escapes every non-ASCII character, U+2028 and U+2029 among them.
std::string json_string(const std::string& value) {
  return nlohmann::json(value).dump(-1, ' ', true);
}

bool substitute(const std::string& path, const std::map<std::string, std::string>& settings,
                std::string& text) {
  static const std::regex placeholder("__([A-Z][A-Z0-9_]*)_JSON__");
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.cbegin(), text.cend(), placeholder), end; it != end; ++it) {
    const auto setting = settings.find((*it)[1].str());
    if (setting == settings.end()) {
      std::cerr << path << ": unknown placeholder " << it->str() << "\n";
      return false;
    }
    out.append(last, (*it)[0].first);
    out += json_string(setting->second);
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  text = std::move(out);
  return true;
}

struct Arguments {
  std::string output;
  std::string name_space;
  std::map<std::string, std::string> settings;
  std::vector<std::pair<std::string, std::string>> scripts;  // constant name, file
};

bool read_arguments(int argc, char** argv, Arguments& arguments) {
  static const std::regex namespace_form("[a-z_][a-z0-9_]*(::[a-z_][a-z0-9_]*)*");
  static const std::regex setting_form("([A-Z][A-Z0-9_]*)=([\\s\\S]*)");
  static const std::regex script_form("([a-z_][a-z0-9_]*)=(.+)");
  if (argc < 4) return false;
  arguments.output = argv[1];
  arguments.name_space = argv[2];
  if (!std::regex_match(arguments.name_space, namespace_form)) {
    std::cerr << "not a namespace: " << arguments.name_space << "\n";
    return false;
  }
  std::smatch match;
  for (int i = 3; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--set" && i + 1 < argc) {
      const std::string setting = argv[++i];
      if (!std::regex_match(setting, match, setting_form)) {
        std::cerr << "expected --set NAME=VALUE, got " << setting << "\n";
        return false;
      }
      arguments.settings[match[1].str()] = match[2].str();
    } else if (std::regex_match(argument, match, script_form)) {
      arguments.scripts.emplace_back(match[1].str(), match[2].str());
    } else {
      std::cerr << "expected <name>=<script.js>, got " << argument << "\n";
      return false;
    }
  }
  return !arguments.scripts.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!read_arguments(argc, argv, arguments)) {
    std::cerr << "usage: embed_page_scripts <output.h> <namespace> [--set NAME=VALUE]... "
                 "<name>=<script.js>...\n";
    return 2;
  }

  std::ostringstream header;
  header << "// Generated from the page scripts when the program was built; do not edit.\n"
         << "#pragma once\n\n#include <string_view>\n\n"
         << "namespace " << arguments.name_space << " {\n";
  try {
    for (const auto& [name, path] : arguments.scripts) {
      std::string text;
      if (!read_file(path, text)) {
        std::cerr << path << ": cannot read\n";
        return 1;
      }
      if (!substitute(path, arguments.settings, text)) return 1;
      if (text.find(")" + std::string(raw_delimiter) + "\"") != std::string::npos) {
        std::cerr << path << ": contains the raw string delimiter " << raw_delimiter << "\n";
        return 1;
      }
      header << "\ninline constexpr std::string_view " << name << " = R\"" << raw_delimiter << "("
             << text << ")" << raw_delimiter << "\";\n";
    }
  } catch (const nlohmann::json::exception& error) {
    // A setting that is not valid UTF-8 cannot be written as a JSON string.
    std::cerr << "cannot encode a setting: " << error.what() << "\n";
    return 1;
  }
  header << "\n}  // namespace " << arguments.name_space << "\n";

  std::ofstream out(arguments.output, std::ios::binary);
  out << header.str();
  return out ? 0 : 1;
}
