/*
 * Streams an XML property list through GLib's markup parser and extracts one string from it. The
 * three callbacks share a PlistReader: its stack of open elements tells them the depth, a finished
 * key is remembered, and the value that follows is stored if the key is the wanted one. The
 * outcome is judged only after the whole text has parsed.
 */
#include "updates/info_plist.h"

#include <glib.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace ruvo::updates {
namespace {

constexpr std::string_view executable_key = "CFBundleExecutable";

// Walks <plist><dict> <key>..</key> <value/> ... </dict></plist>, one level deep only.
struct PlistReader {
  std::vector<std::string> open;  // element names from the root down
  std::string text;               // of the innermost key or string
  std::string last_key;           // the key the next value belongs to
  bool value_is_wanted = false;
  std::optional<std::string> executable;
  // Stays set once raised, so a later string under the same key does not rescue the list.
  bool executable_not_string = false;

  bool in_top_dict() const { return open.size() == 2 && open[0] == "plist" && open[1] == "dict"; }
};

void start_element(GMarkupParseContext*, const char* name, const char**, const char**,
                   gpointer data, GError**) {
  auto& reader = *static_cast<PlistReader*>(data);
  // Tested before the push, so it asks about the parent: only direct children of the top
  // dictionary count. Once a string has been stored, later duplicates of the key are ignored.
  if (reader.in_top_dict()) {
    const bool is_key = std::strcmp(name, "key") == 0;
    reader.value_is_wanted = !is_key && reader.last_key == executable_key && !reader.executable;
    if (reader.value_is_wanted && std::strcmp(name, "string") != 0) {
      reader.executable_not_string = true;
    }
    // A key covers one value only; a second value in a row finds no key.
    if (!is_key) reader.last_key.clear();
  }
  reader.open.emplace_back(name);
  reader.text.clear();
}

void end_element(GMarkupParseContext*, const char* name, gpointer data, GError**) {
  auto& reader = *static_cast<PlistReader*>(data);
  // The pop comes first so that the test below sees the parent, as in start_element.
  reader.open.pop_back();
  if (!reader.in_top_dict()) return;
  if (std::strcmp(name, "key") == 0) {
    reader.last_key = reader.text;
  } else if (reader.value_is_wanted && std::strcmp(name, "string") == 0) {
    reader.executable = reader.text;
    reader.value_is_wanted = false;
  }
}

void text(GMarkupParseContext*, const char* content, gsize length, gpointer data, GError**) {
  auto& reader = *static_cast<PlistReader*>(data);
  // Depth 3 is plist, dict and one child, so text nested deeper is dropped. Appending matters
  // because a comment inside the element splits its text into several calls.
  if (reader.open.size() == 3) reader.text.append(content, length);
}

// "." and ".." contain no slash and so need their own tests; "../app" and "bin/app" fail on the
// slash.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

Result<std::string> bundle_executable_name(std::string_view info_plist) {
  if (info_plist.starts_with("bplist")) return failure("binary property lists are not read");
  static constexpr GMarkupParser parser = {start_element, end_element, text, nullptr, nullptr};
  PlistReader reader;
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &reader, nullptr);
  GError* error = nullptr;
  // The second call catches text that ends too early, such as an unclosed dict. It runs only if
  // the first succeeded, so error is set at most once.
  const bool parsed =
      g_markup_parse_context_parse(context, info_plist.data(),
                                   static_cast<gssize>(info_plist.size()), &error) &&
      g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  if (!parsed) {
    std::string message = std::string("Info.plist is not valid XML: ") + error->message;
    g_error_free(error);
    return failure(std::move(message));
  }
  if (reader.executable_not_string) return failure("CFBundleExecutable is not a string");
  if (!reader.executable) return failure("Info.plist names no CFBundleExecutable");
  if (!is_plain_file_name(*reader.executable)) {
    return failure("CFBundleExecutable is not a file name: " + *reader.executable);
  }
  return *reader.executable;
}

Result<std::string> read_bundle_executable_name(const std::filesystem::path& bundle) {
  const std::filesystem::path path = bundle / "Contents" / "Info.plist";
  std::ifstream file(path, std::ios::binary);
  if (!file) return failure("cannot read " + path.string());
  std::ostringstream content;
  // An empty file leaves an empty string, which the parser then reports as an error.
  content << file.rdbuf();
  return bundle_executable_name(content.str());
}

}  // namespace ruvo::updates
