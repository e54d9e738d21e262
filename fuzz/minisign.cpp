// A signed package as the update check and download hand it over: the public key file, the
// signature file and the package, the two files base64-encoded as the build and the manifest
// carry them. Input: the key file, a NUL, the signature file, a NUL, the package. Also reads the
// whole input as base64.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "updates/base64.h"
#include "updates/minisign.h"

using namespace ruvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole = fuzz::text_of(data, size);
  if (const auto decoded = updates::decode_base64(whole)) {
    const std::string bytes(decoded->begin(), decoded->end());
    fuzz::require(updates::encode_base64(bytes) == whole, "base64 is read only in its one form");
  }

  std::string_view rest = whole;
  const std::string key = updates::encode_base64(fuzz::take_until(rest, '\0'));
  const std::string signature = updates::encode_base64(fuzz::take_until(rest, '\0'));
  const std::span package(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

  const auto verified = updates::verify_minisign(package, key, signature);
  fuzz::require(verified.ok() || !verified.error().empty(), "a refusal says why");

  // The download's path: the digest taken piece by piece must decide as the whole does, for
  // prehashed signatures, which is all the file form checks without reading the file.
  updates::PackageHasher hasher;
  const std::size_t half = package.size() / 2;
  hasher.update(package.first(half));
  hasher.update(package.subspan(half));
  const updates::PackageDigest digest = hasher.finish();
  updates::PackageHasher whole_hasher;
  whole_hasher.update(package);
  fuzz::require(whole_hasher.finish() == digest, "the digest does not depend on the pieces");
  return 0;
}
