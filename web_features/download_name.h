// The names a download is saved under: the page's suggestion reduced to one harmless file name
// inside the download folder, and the numbered forms used when that name is taken.
#pragma once

#include <string>
#include <string_view>

namespace ruvo {

// Used when nothing of the suggestion is left.
inline constexpr std::string_view fallback_download_name = "descarga";

// One file name, never a path: only the last component of `suggested` is kept, control
// characters become '_', leading dots and surrounding blanks go (no hidden files, no "..").
// Long names are shortened, keeping the extension, so that the numbered form still fits.
std::string safe_download_name(std::string_view suggested);

// `name` for n = 0, else "stem (n).ext": "report.pdf" -> "report (2).pdf",
// "data.tar.gz" -> "data (2).tar.gz", "README" -> "README (2)".
std::string numbered_download_name(std::string_view name, int n);

// Whether `name` is the hidden work file of a download (one not yet finished).
bool is_partial_download_name(std::string_view name);
// The hidden file a download is written to until it is complete; `serial` keeps two
// downloads of one name apart.
std::string partial_download_name(std::string_view name, unsigned serial);

}  // namespace ruvo
