#include "updates/base64.h"

#include <sodium.h>

#include <algorithm>

namespace ruvo::updates {
namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

std::string invalid_symbol(std::string_view text, std::size_t offset) {
  // The cast keeps bytes above 127 from printing as negative numbers. For "QU*=" the text is
  // "Invalid symbol 42, offset 2."
  return "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) +
         ", offset " + std::to_string(offset) + ".";
}

// libsodium only says that decoding failed; this finds what a reader needs to know.
std::string describe_failure(std::string_view text) {
  std::size_t data_end = text.find('=');
  if (data_end == std::string_view::npos) data_end = text.size();
  for (std::size_t i = 0; i < data_end; ++i) {
    if (!in_alphabet(text[i])) return invalid_symbol(text, i);
  }
  for (std::size_t i = data_end; i < text.size(); ++i) {
    if (text[i] != '=') return invalid_symbol(text, i);
  }
  if (text.size() % 4 != 0) return "Invalid input length";
  if (text.size() - data_end > 2) return "Invalid padding";
  // What remains is a last symbol with stray low bits: "QUJ=" gives symbol 74, offset 2, where
  // "QUI=" would decode. The checks above leave at least two symbols before the padding, so
  // data_end - 1 is in range.
  return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[data_end - 1])) +
         ", offset " + std::to_string(data_end - 1) + ".";
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (sodium_init() < 0) return failure("libsodium could not be initialised");
  // libsodium (1.0.18) reads every byte above 127 as a symbol of the alphabet, so a text that
  // is no base64 would decode: only the alphabet and the padding reach it.
  if (std::ranges::any_of(text, [](char c) { return !in_alphabet(c) && c != '='; })) {
    return failure(describe_failure(text));
  }
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return failure(describe_failure(text));
  }
  bytes.resize(length);
  return bytes;
}

std::string encode_base64(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

}  // namespace ruvo::updates
