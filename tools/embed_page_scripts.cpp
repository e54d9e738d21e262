// Build-time tool: writes the page scripts into a C++ header as string constants, with each
// __NAME_JSON__ placeholder replaced by the setting NAME as a JSON string literal, so that no
// setting can end its literal early or add code of its own.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: embed_page_scripts <output.h> <service origin> <service host> "
                 "<name>=<script.js>...\n";
    return 2;
  }
  const std::map<std::string, std::string> settings = {
      {"SERVICE_ORIGIN", argv[2]},
      {"SERVICE_HOST", argv[3]},
  };

  std::ostringstream header;
  header << "// Generated from the page scripts when the program was built; do not edit.\n"
         << "#pragma once\n\n#include <string_view>\n\n"
         << "namespace ruvo::page_scripts::text {\n";
  try {
    for (int i = 4; i < argc; ++i) {
      const std::string argument = argv[i];
      const auto equals = argument.find('=');
      if (equals == std::string::npos || equals == 0) {
        std::cerr << "expected <name>=<script.js>, got " << argument << "\n";
        return 2;
      }
      const std::string name = argument.substr(0, equals);
      const std::string path = argument.substr(equals + 1);
      std::string text;
      if (!read_file(path, text)) {
        std::cerr << path << ": cannot read\n";
        return 1;
      }
      if (!substitute(path, settings, text)) return 1;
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
  header << "\n}  // namespace ruvo::page_scripts::text\n";

  std::ofstream out(argv[1], std::ios::binary);
  out << header.str();
  return out ? 0 : 1;
}
