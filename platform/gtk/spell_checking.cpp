#include "platform/gtk/spell_checking.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::gtk {
namespace {

// The languages people write in with this service, first the one its texts are in.
constexpr const char* wanted_languages[] = {"es_ES", "en_US"};
// Where Debian's dictionaries for Enchant's backends are installed.
constexpr const char* dictionary_dirs[] = {"/usr/share/hunspell", "/usr/share/myspell"};

bool dictionary_installed(const char* language) {
  const std::string name = std::string(language) + ".dic";
  for (const char* dir : dictionary_dirs) {
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / name)) return true;
  }
  return false;
}

gboolean on_key_press(WebKitWebView* view, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_key_press), nullptr);
  enable_spell_checking(webkit_web_view_get_context(view));
  return FALSE;  // the key goes on to the page
}

}  // namespace

void enable_spell_checking_on_first_key(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<const char*> languages;
  for (const char* language : wanted_languages) {
    if (dictionary_installed(language)) languages.push_back(language);
  }
  if (languages.empty()) return;
  languages.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, languages.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace ruvo::gtk
