// The shell's own words in the person's language. They are written in English in the code; the
// catalogues in po/ give them in Spanish (and in any language added there), and the person's
// locale picks one, as it does for the desktop's own programs. Texts that the service's pages
// and commands are built around are fixed constants instead, and are never translated.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo {

inline constexpr const char* translation_domain = "ruvo";

// Reads the catalogues from `locale_folder` (locale/ beside the program), in the language of the
// person's locale, and hands their texts out in UTF-8 whatever the locale's character set.
void use_translations(const std::filesystem::path& locale_folder);

// `english` in the person's language, or `english` itself when no catalogue has it.
const char* tr(const char* english);

// `english`, whose one "%s" stands for `argument`, in the person's language.
std::string tr(const char* english, std::string_view argument);

// The form of `singular` or `plural` that suits `n` in the person's language (which may have
// more than two), or the English one when no catalogue has it.
const char* tr_plural(const char* singular, const char* plural, unsigned long n);

}  // namespace ruvo
