// Signature verification against signatures made by the real minisign tool (and by the
// release script), each failure with its exact text.
#include <gtest/gtest.h>

#include "test_support.h"
#include "updates/base64.h"
#include "updates/identity.h"
#include "updates/minisign.h"
#include "updates/update_texts.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

// Gives the in-memory verifier and the hasher the byte vector that they are called with here; the
// bytes are copied as they are, zero bytes included.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Replaces the algorithm bytes ("Ed"/"ED") inside the base64 key or signature line.
std::string with_algorithm(const std::string& file_text, int line_index, std::string_view alg) {
  std::vector<std::string> lines;
  std::string rest = file_text;
  // A line counts only if a newline ends it: "a\nb\n" gives "a" and "b", while a last piece
  // without a newline stays in rest and is lost.
  for (auto end = rest.find('\n'); end != std::string::npos; end = rest.find('\n')) {
    lines.push_back(rest.substr(0, end));
    rest.erase(0, end + 1);
  }
  // Indexes count from 0, so the 1 that the cases pass is the base64 line below the untrusted
  // comment. The subscript is unchecked, so the text must have that many complete lines.
  const auto decoded = decode_base64(lines[line_index]).value();
  std::string raw(decoded.begin(), decoded.end());
  // Two bytes replace two bytes, so everything behind them keeps its place and the algorithm is
  // the only thing that differs. A longer or shorter alg would change the length of the decoded
  // data as well.
  raw.replace(0, 2, alg);
  lines[line_index] = encode_base64(raw);
  std::string joined;
  for (const auto& line : lines) joined += line + "\n";
  return joined;
}

class MinisignVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    // 18 + 100000 = 100018 bytes, long enough that verify() has to hash the package in many
    // pieces.
    package_ = "a release package\n" + std::string(100000, 'x');
    test::write_file(dir_.path() / "package", package_);
    key_ = test::read_file(test::fixture_key_dir() / "release.pub");
  }
  // Signs the file that SetUp wrote, not the package_ string, so a test that changes a copy of
  // package_ still gets the signature of the unchanged package. The result is the plain signature
  // text; verify() adds the outer base64 layer.
  std::string sign(bool legacy = false) {
    return test::minisign_sign(dir_.path() / "package", test::fixture_key_dir() / "release.key",
                               legacy);
  }
  // Both forms, which must agree: over the package in memory, and over a package file whose
  // digest was taken piece by piece as it was written.
  Result<> verify(std::string_view package, std::string_view key_file,
                  std::string_view signature_file) {
    // The key and signature files already contain base64 lines, and the verifier takes the whole
    // text of each file encoded once more.
    auto in_memory = verify_minisign(bytes_of(package), encode_base64(key_file),
                                     encode_base64(signature_file));
    const fs::path file = dir_.path() / "downloaded";
    test::write_file(file, package);
    PackageHasher hasher;
    // A package of 100018 bytes goes in as 24 pieces of 4099 bytes and a last one of 1642, which
    // substr cuts at the end by itself. An empty package makes no update() call at all.
    for (std::size_t start = 0; start < package.size(); start += 4099) {
      hasher.update(bytes_of(package.substr(start, 4099)));
    }
    auto from_file = verify_minisign_file(file, hasher.finish(), encode_base64(key_file),
                                          encode_base64(signature_file));
    // Expectations that let the function go on are needed here, because gtest's ASSERT macros
    // return without a value and do not compile in a function that returns a Result.
    EXPECT_EQ(from_file.ok(), in_memory.ok());
    if (!from_file.ok() && !in_memory.ok()) {
      EXPECT_EQ(from_file.error(), in_memory.error());
    }
    return in_memory;
  }

  test::TempDir dir_;
  std::string package_;
  std::string key_;
};

TEST_F(MinisignVerify, accepts_prehashed_and_legacy_signatures) {
  const std::string prehashed = sign();
  // Base64 takes six bits per character: "ED" is 0x45 0x44, which gives R, U and the first four
  // bits of the third character. The last two bits of that character come from the byte that
  // follows, so the R at the end also depends on the fixture key's signature.
  EXPECT_NE(prehashed.find("\nRUR"), std::string::npos);  // "ED", the prehashed kind
  EXPECT_TRUE(verify(package_, key_, prehashed).ok());
  const std::string legacy = sign(true);
  EXPECT_NE(legacy.find("\nRWR"), std::string::npos);  // "Ed", the legacy kind
  EXPECT_TRUE(verify(package_, key_, legacy).ok());
}

TEST_F(MinisignVerify, gives_the_exact_text_for_each_failure) {
  const std::string prehashed = sign();
  const std::string legacy = sign(true);
  // A second key pair, made without a password so that the tool does not stop to ask for one. The
  // assertion ends the test here if the tool fails, since the next step reads the file it writes.
  ASSERT_EQ(test::run({"minisign", "-G", "-W", "-p", (dir_.path() / "other.pub").string(), "-s",
                       (dir_.path() / "other.key").string()}),
            0);
  const std::string other_key = test::read_file(dir_.path() / "other.pub");
  std::string changed = package_;
  // Turns the "s" of "release" into "S"; the length stays the same, so only the content can give
  // the change away.
  changed[7] ^= 0x20;
  std::string altered_comment = prehashed;
  // The newline in the search text is needed: without it the match would fall inside "untrusted
  // comment: " on the first line. Adding 1 steps over the newline to the start of the line.
  const auto trusted_line = prehashed.find("\ntrusted comment: ") + 1;
  // "trusted comment: " has 17 characters, so the nine after it are the start of the comment's own
  // text. The comment must be at least that long, or the replacement would run into the line's
  // end.
  altered_comment.replace(trusted_line + 17, 9, "tampered ");
  const std::string no_trusted_comment = prehashed.substr(0, trusted_line);

  // Each row spoils one input of a combination that verifies when left alone, so the expected text
  // belongs to that one change.
  const struct {
    const char* name;
    std::string package, key, signature;
    std::string_view error;
  } cases[] = {
      {"another key", package_, other_key, prehashed, minisign_key_id_text},
      {"one byte changed, prehashed", changed, key_, prehashed, minisign_verification_text},
      {"one byte changed, legacy", changed, key_, legacy, minisign_verification_text},
      {"trusted comment altered", package_, key_, altered_comment, minisign_verification_text},
      {"unknown signature algorithm", package_, key_, with_algorithm(prehashed, 1, "Xd"),
       minisign_algorithm_text},
      {"unknown key algorithm", package_, with_algorithm(key_, 1, "EX"), prehashed,
       minisign_algorithm_text},
      {"signature without its trusted comment", package_, key_, no_trusted_comment,
       minisign_encoding_text},
      {"key line that is not base64", package_, "untrusted comment: x\nnot base64!\n", prehashed,
       minisign_encoding_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = verify(c.package, c.key, c.signature);
    // Has to stop the test on a success, because the next line asks for an error text that only a
    // failure has.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(MinisignVerify, raw_signature_text_fails_with_the_base64_decoder_text) {
  const std::string raw = sign();
  auto result = verify_minisign(bytes_of(package_), encode_base64(key_), raw);
  ASSERT_FALSE(result.ok());
  // "untrusted comment: ..." breaks off at the blank after "untrusted".
  EXPECT_EQ(result.error(), "Invalid symbol 32, offset 9.");
}

TEST_F(MinisignVerify, base64_of_text_that_is_not_utf8_names_the_release_tool) {
  // The outer base64 is valid here, and the decoded bytes are the problem: 0xff never occurs in
  // UTF-8. The blank after \xfe also ends the hex escape, which would otherwise swallow any hex
  // digits that follow.
  const std::string not_utf8 = encode_base64("\xff\xfe untrusted comment");
  auto result = verify_minisign(bytes_of(package_), encode_base64(key_), not_utf8);
  ASSERT_FALSE(result.ok());
  // The message quotes the signature in its encoded form, as it was passed in, not the decoded
  // bytes.
  EXPECT_EQ(result.error(),
            "The signature " + not_utf8 +
                " could not be decoded, please check if it is a valid base64 string. The "
                "signature must be the contents of the `.sig` file generated by the ruvo-release "
                "bundler, as a string.");
}

TEST_F(MinisignVerify, verifies_a_release_made_by_the_release_script) {
  const fs::path bundle = dir_.path() / "Ruvo";
  fs::create_directories(bundle / "bin");
  test::write_file(bundle / "bin" / "ruvo", "#!/bin/sh\n");
  for (const char* program : {"ruvo_app", "ruvo_shell"}) {
    test::write_file(bundle / program, "#!/bin/sh\n");
    fs::permissions(bundle / program, fs::perms::owner_all);
  }
  fs::create_directories(bundle / "lib");
  test::write_file(bundle / "lib" / "ruvo_update_helper", "helper");
  fs::permissions(bundle / "lib" / "ruvo_update_helper", fs::perms::owner_all);
  // The metainfo, the build folder and the --version argument below all carry 2.1.0; a new version
  // number has to be changed in each of them and in the expected file names.
  test::write_bundle_metainfo(bundle, RUVO_BUILD_DIR, "2.1.0");
  const fs::path build = test::build_of_version(dir_.path() / "build", RUVO_BUILD_DIR, "2.1.0");
  const fs::path out = dir_.path() / "dist";
  ASSERT_EQ(test::run({"python3", std::string(RUVO_SOURCE_DIR) + "/scripts/ruvo-release", "publish",
                       bundle.string(), "--build", build.string(), "--version", "2.1.0", "--key",
                       (test::fixture_key_dir() / "release.key").string(), "--test-release",
                       "--base-url", "https://releases.example/v2.1.0", "--out", out.string()}),
            0);
  const auto manifest = nlohmann::json::parse(test::read_file(out / "latest.json"));
  // The manifest is const, so the subscript cannot add a missing key: the script must have written
  // an entry under the host's first platform key.
  const auto& entry = manifest["platforms"][platform_keys(host_identity())[0]];
  EXPECT_EQ(entry["url"], "https://releases.example/v2.1.0/Ruvo-2.1.0.tar.gz");
  const std::string package = test::read_file(out / "Ruvo-2.1.0.tar.gz");
  // The manifest's signature goes in without encode_base64, unlike in the tests above, which shows
  // that the script publishes it in the form the verifier takes.
  EXPECT_TRUE(verify_minisign(bytes_of(package), test::fixture_public_key(),
                              entry["signature"].get<std::string>())
                  .ok());
}

}  // namespace
}  // namespace ruvo::updates
