#include "base/translation.h"

#include <libintl.h>

#include <clocale>

namespace ruvo {

void use_translations(const std::filesystem::path& locale_folder) {
  // Only the messages' category: numbers and the rest keep the C locale until the toolkit
  // takes the person's whole locale.
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(translation_domain, locale_folder.c_str());
  bind_textdomain_codeset(translation_domain, "UTF-8");
}

const char* tr(const char* english) { return dgettext(translation_domain, english); }

std::string tr(const char* english, std::string_view argument) {
  std::string text = tr(english);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, argument);
  }
  return text;
}

const char* tr_plural(const char* singular, const char* plural, unsigned long n) {
  return dngettext(translation_domain, singular, plural, n);
}

}  // namespace ruvo
