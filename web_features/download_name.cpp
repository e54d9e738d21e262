/*
 * Shapes file names by text alone, without looking at the disk. A suggestion is cleaned first and
 * shortened last, which leaves room for the number or the partial-file dressing that the other
 * functions add.
 */
#include "web_features/download_name.h"

#include <algorithm>

namespace ruvo {
namespace {

// Room under the 255-byte limit of a file name for " (9999)" and the partial-file dressing.
constexpr std::size_t max_name_bytes = 200;
constexpr std::string_view partial_prefix = ".";
constexpr std::string_view partial_suffix = ".ruvo-partial";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view last_component(std::string_view path) {
  // Both kinds of slash separate, so "C:\docs\a.pdf" gives "a.pdf"; a trailing slash gives an
  // empty name, which ends as the fallback.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the extension begins, or npos; ".tar.gz" and the like count as one extension.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  const std::string_view stem = name.substr(0, dot);
  if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".tar") return dot - 4;
  return dot;
}

// Cuts `text` to at most `bytes`, never inside a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // `end` is the first byte dropped. If a two-byte letter fills bytes 199 and 200 and the limit is
  // 200, the cut moves back to 199 and the letter goes whole.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string shorten(std::string name) {
  if (name.size() <= max_name_bytes) return name;
  const std::size_t start = extension_start(name);
  std::string extension = start == std::string::npos ? "" : name.substr(start);
  // An extension over 50 bytes is treated as part of the name. Otherwise a 300-byte name ending in
  // ".pdf" keeps 196 bytes of its stem plus those 4.
  if (extension.size() > max_name_bytes / 4) extension.clear();
  std::string stem = start == std::string::npos || extension.empty() ? name : name.substr(0, start);
  return cut_utf8(std::move(stem), max_name_bytes - extension.size()) + extension;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name(last_component(suggested));
  // The cast matters where char is signed: without it the bytes of UTF-8 letters would be negative
  // and be replaced too.
  std::replace_if(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '_');
  const std::size_t first = name.find_first_not_of(" \t.");
  // Nothing but blanks and dots, as in "..", or nothing at all.
  if (first == std::string::npos) return std::string(fallback_download_name);
  name.erase(0, first);
  while (!name.empty() && is_blank(name.back())) name.pop_back();
  // A partial name would be taken for a download that never finished.
  if (is_partial_download_name(name)) name.resize(name.size() - partial_suffix.size());
  if (name.empty()) return std::string(fallback_download_name);
  return shorten(std::move(name));
}

std::string numbered_download_name(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  const std::string number = " (" + std::to_string(n) + ")";
  const std::size_t start = extension_start(name);
  if (start == std::string_view::npos) return std::string(name) + number;
  return std::string(name.substr(0, start)) + number + std::string(name.substr(start));
}

bool is_partial_download_name(std::string_view name) {
  // Only the suffix counts, since safe_download_name() has already stripped leading dots when it
  // asks.
  return name.size() >= partial_suffix.size() &&
         name.substr(name.size() - partial_suffix.size()) == partial_suffix;
}

std::string partial_download_name(std::string_view name, unsigned serial) {
  // "report.pdf" with serial 7 becomes ".report.pdf.7.ruvo-partial". A 200-byte name with a
  // ten-digit serial comes to 225 bytes, within the limit of 255.
  return std::string(partial_prefix) + std::string(name) + "." + std::to_string(serial) +
         std::string(partial_suffix);
}

}  // namespace ruvo
