/*
 * Checks a minisign signature over a package held in memory or already written to a file. Both
 * entry points call read_signature, which decodes the key and the signature and compares their key
 * ids, then check the content in the form that the algorithm bytes select, and end in conclude,
 * which also demands the global signature. PackageHasher supplies the digest for the prehashed
 * form: construct it, call update for the pieces in order, then finish once.
 */
#include "updates/minisign.h"

#include <glib.h>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "updates/base64.h"
#include "updates/update_texts.h"

namespace ruvo::updates {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t key_id_size = 8;

struct PublicKey {
  std::array<std::uint8_t, key_id_size> key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

// `signature` covers the package or its digest, as `prehashed` says; `global_signature` covers
// `signature` and `trusted_comment` together, which ties the comment to this one signature.
struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, key_id_size> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

// Base64 text to the file text it carries, which must be UTF-8.
Result<std::string> decode_file_text(std::string_view base64) {
  RUVO_TRY_VALUE(bytes, decode_base64(base64));
  std::string text(bytes.begin(), bytes.end());
  // Given a length, GLib also refuses a zero byte inside the text.
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    return failure(std::string(undecodable_signature_prefix) + std::string(base64) +
                   std::string(undecodable_signature_suffix));
  }
  return text;
}

// The file's lines; a line feed ends each line, a carriage return before it is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a further line feed `end` is npos and substr takes the rest. A final line feed adds
    // no empty line: "a\r\nb\n" gives "a" and "b".
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Bad base64 and a wrong length both give nullopt, so a caller that gets a value can index all N
// bytes without further checks.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_fixed(std::string_view base64) {
  auto bytes = decode_base64(base64);
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> fixed{};
  std::ranges::copy(bytes.value(), fixed.begin());
  return fixed;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  // Lines after the second are ignored.
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) {
    return failure(std::string(minisign_encoding_text));
  }
  // Algorithm "Ed", key id, Ed25519 public key.
  const auto bytes = decode_fixed<2 + key_id_size + crypto_sign_PUBLICKEYBYTES>(lines[1]);
  if (!bytes) return failure(std::string(minisign_encoding_text));
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return failure(std::string(minisign_algorithm_text));
  PublicKey key;
  // Of the 42 bytes, 0 and 1 are the algorithm, 2 to 9 the key id and 10 to 41 the key.
  std::copy_n(bytes->begin() + 2, key_id_size, key.key_id.begin());
  std::copy_n(bytes->begin() + 2 + key_id_size, key.key.size(), key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = split_lines(text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. The first is checked for its prefix only; its text is covered by neither signature
  // and is not kept.
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) ||
      !lines[2].starts_with(trusted_prefix)) {
    return failure(std::string(minisign_encoding_text));
  }
  // Algorithm ("Ed" legacy, "ED" prehashed), key id, Ed25519 signature.
  const auto bytes = decode_fixed<2 + key_id_size + crypto_sign_BYTES>(lines[1]);
  const auto global = decode_fixed<crypto_sign_BYTES>(lines[3]);
  if (!bytes || !global) return failure(std::string(minisign_encoding_text));
  Signature signature;
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) {
    return failure(std::string(minisign_algorithm_text));
  }
  signature.prehashed = (*bytes)[1] == 'D';
  // The same layout as in the key, with a longer last part: 2 + 8 + 64 = 74 bytes, the signature
  // starting at byte 10.
  std::copy_n(bytes->begin() + 2, key_id_size, signature.key_id.begin());
  std::copy_n(bytes->begin() + 2 + key_id_size, crypto_sign_BYTES, signature.signature.begin());
  // The prefix is cut off because the global signature covers only the text behind it; leaving it
  // in would make verify_global fail.
  signature.trusted_comment = lines[2].substr(trusted_prefix.size());
  signature.global_signature = *global;
  return signature;
}

// `message` is the whole package for the legacy form and its 64-byte digest for the prehashed one.
// libsodium returns 0 for a valid signature.
bool verify_detached(const Signature& signature, const PublicKey& key,
                     std::span<const std::uint8_t> message) {
  return crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                     key.key.data()) == 0;
}

PackageDigest digest_of(std::span<const std::uint8_t> package) {
  PackageHasher hasher;
  hasher.update(package);
  return hasher.finish();
}

// The global signature covers the signature bytes followed by the trusted comment.
bool verify_global(const Signature& signature, const PublicKey& key) {
  // The order matters: 64 signature bytes, then the comment without a separator, so a 20-byte
  // comment gives an 84-byte message.
  std::vector<std::uint8_t> signed_text(signature.signature.begin(), signature.signature.end());
  signed_text.insert(signed_text.end(), signature.trusted_comment.begin(),
                     signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(),
                                     signed_text.size(), key.key.data()) == 0;
}

// Owns all its bytes: the trusted comment is a copy, since the line it came from points into text
// that is gone once read_signature returns.
struct SignedBy {
  Signature signature;
  PublicKey key;
};

// Decodes and parses both files and checks that the signature names the key.
Result<SignedBy> read_signature(std::string_view public_key, std::string_view signature) {
  // A repeated call returns 1 rather than 0, so only a negative value is a failure.
  if (sodium_init() < 0) return failure("libsodium could not be initialised");
  RUVO_TRY_VALUE(key_text, decode_file_text(public_key));
  RUVO_TRY_VALUE(key, parse_public_key(key_text));

  RUVO_TRY_VALUE(signature_text, decode_file_text(signature));
  RUVO_TRY_VALUE(parsed, parse_signature(signature_text));

  // The ids are plain labels and prove nothing by themselves; comparing them gives a wrong key its
  // own message before any signature is checked.
  if (parsed.key_id != key.key_id) return failure(std::string(minisign_key_id_text));
  return SignedBy{std::move(parsed), key};
}

// The verdict once the content was checked: the global signature must hold too.
Result<> conclude(const SignedBy& signed_by, bool content_verified) {
  // Both failures give the same text, and the global signature is not computed once the content
  // has failed.
  if (!content_verified || !verify_global(signed_by.signature, signed_by.key)) {
    return failure(std::string(minisign_verification_text));
  }
  return success();
}

// Returns the whole file in memory, gathered in blocks of up to 64 KiB. A short read is normal;
// only a length of 0 ends the loop.
Result<std::vector<std::uint8_t>> read_back(const std::filesystem::path& file) {
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return failure("cannot read the package " + file.string() + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> content;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t length = read(descriptor, buffer, sizeof buffer);
    if (length == 0) break;
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      close(descriptor);
      return failure("cannot read the package " + file.string() + ": " + std::strerror(error));
    }
    content.insert(content.end(), buffer, buffer + length);
  }
  close(descriptor);
  return content;
}

}  // namespace

PackageHasher::PackageHasher() {
  // libsodium builds its state in the bytes of state_, so a library whose state is larger or more
  // strictly aligned must stop the build here.
  static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
  static_assert(alignof(crypto_generichash_state) <= alignof(PackageHasher));
  // Picks the fastest hash code for this processor; without it the portable code still hashes.
  [[maybe_unused]] const int ready = sodium_init();
  // No key is used. BLAKE2b mixes the output length into its starting state, so finish must ask
  // for the same 64 bytes.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

// The cuts between pieces do not affect the digest: "ab" then "c" hashes like "abc". Their order
// does.
void PackageHasher::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                            piece.data(), piece.size());
}

// Finalising uses up the state, so neither update nor a second finish may follow on this object.
PackageDigest PackageHasher::finish() {
  static_assert(std::tuple_size_v<PackageDigest> == crypto_generichash_BYTES_MAX);
  PackageDigest digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                           digest.data(), digest.size());
  return digest;
}

Result<> verify_minisign(std::span<const std::uint8_t> package, std::string_view public_key,
                         std::string_view signature) {
  RUVO_TRY_VALUE(signed_by, read_signature(public_key, signature));
  const Signature& parsed = signed_by.signature;
  // A prehashed package is hashed here in one piece; the legacy form passes the package bytes
  // themselves.
  const bool content = parsed.prehashed ? verify_detached(parsed, signed_by.key, digest_of(package))
                                        : verify_detached(parsed, signed_by.key, package);
  return conclude(signed_by, content);
}

Result<> verify_minisign_file(const std::filesystem::path& file, const PackageDigest& digest,
                              std::string_view public_key, std::string_view signature) {
  RUVO_TRY_VALUE(signed_by, read_signature(public_key, signature));
  const Signature& parsed = signed_by.signature;
  if (parsed.prehashed) {
    return conclude(signed_by, verify_detached(parsed, signed_by.key, digest));
  }
  // libsodium verifies a message as one contiguous block, so this path needs memory for the whole
  // package. `digest` plays no part in it.
  RUVO_TRY_VALUE(content, read_back(file));
  return conclude(signed_by, verify_detached(parsed, signed_by.key, content));
}

}  // namespace ruvo::updates
