#include "base/translation.h"

#include <libintl.h>

namespace ruvo {

void use_translations(const std::filesystem::path& locale_folder) {
  bindtextdomain(translation_domain, locale_folder.c_str());
  bind_textdomain_codeset(translation_domain, "UTF-8");
}

const char* tr(const char* english) { return dgettext(translation_domain, english); }

const char* tr_plural(const char* singular, const char* plural, unsigned long n) {
  return dngettext(translation_domain, singular, plural, n);
}

}  // namespace ruvo
