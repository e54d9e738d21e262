// ruvo_release_helper: what the release tool (scripts/ruvo-release) asks of the program it
// publishes, answered by the program's own code, so that a release can never disagree with the
// build that will read it.
//
//   ruvo_release_helper platform-keys
//       the manifest keys this build asks for, one a line, in the order it tries them
//   ruvo_release_helper bundle-kind
//       the kind of installation this build is for (BUNDLE_KIND: app, deb, ...), which decides
//       the package a release offers it
//   ruvo_release_helper architecture
//       the CPU architecture this build runs on, as the platform keys name it
//   ruvo_release_helper version
//       the version this build's program reports, which its release must be published as
//   ruvo_release_helper public-key
//       the public key compiled into this build (the base64 of a minisign public key file)
//   ruvo_release_helper bundle-marker
//       the bundle marker's file name, then the text it holds (the application's identifier)
//   ruvo_release_helper compare-versions A B
//       "greater", "equal" or "less": how A orders against B as the update check orders them
//   ruvo_release_helper verify MANIFEST PACKAGE EXECUTABLE [PUBLIC_KEY_FILE]
//       the checks an update goes through, each on a line; the first that fails ends the run
//       with status 1. EXECUTABLE is the launcher, which the shell must be beside. Without a key
//       file, the public key compiled into this build is used. A folder installation's package
//       is unpacked to check the bundle in it; a Debian package is left to dpkg, as the program
//       leaves it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "config/build_settings.h"
#include "platform/bundle_programs.h"
#include "updates/base64.h"
#include "updates/bundle_folder.h"
#include "updates/identity.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/package_extract.h"
#include "updates/package_format.h"
#include "updates/update_helper_protocol.h"

namespace fs = std::filesystem;
using namespace ruvo;

namespace {

constexpr int usage_status = 2;

Result<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int platform_keys() {
  for (const auto& key : updates::platform_keys(updates::host_identity())) std::cout << key << '\n';
  return 0;
}

int bundle_kind() {
  std::cout << build::BUNDLE_KIND << '\n';
  return 0;
}

int architecture() {
  std::cout << updates::host_identity().arch << '\n';
  return 0;
}

int version() {
  std::cout << build::APP_VERSION << '\n';
  return 0;
}

int public_key() {
  std::cout << build::UPDATE_PUBLIC_KEY << '\n';
  return 0;
}

int bundle_marker() {
  std::cout << updates::bundle_marker_name << '\n' << build::APP_IDENTIFIER << '\n';
  return 0;
}

int compare_versions(const std::string& left_text, const std::string& right_text) {
  auto left = parse_semver(left_text);
  auto right = parse_semver(right_text);
  for (const auto* parsed : {&left, &right}) {
    if (!*parsed) {
      std::cerr << parsed->error() << '\n';
      return usage_status;
    }
  }
  const auto order = left.value() <=> right.value();
  std::cout << (order > 0 ? "greater" : order < 0 ? "less" : "equal") << '\n';
  return 0;
}

// A folder in the temporary directory that is removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const fs::path temporary = fs::canonical(fs::temp_directory_path());
    std::string pattern = (temporary / "ruvo-verify-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The unpacked bundle must hold the launcher and the shell it becomes at its top, and the update
// helper below it, all runnable.
Result<> check_layout(const fs::path& package, const std::string& executable) {
  ScratchDir scratch;
  if (scratch.path().empty()) return failure("cannot create a scratch folder");
  if (auto extracted = updates::extract_package(package, scratch.path()); !extracted) {
    return extracted;
  }
  for (const std::string& name : {executable, std::string(shell_file_name),
                                  std::string(updates::update_helper_path)}) {
    struct stat info {};
    const fs::path program = scratch.path() / name;
    if (lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return failure("the package has no file " + name + " in its bundle folder");
    }
    if ((info.st_mode & S_IXUSR) == 0) return failure(name + " is not executable");
  }
  return success();
}

// Each check prints one line; the first failure ends the run with status 1.
int failed(const std::string& check, const std::string& why) {
  std::cout << check << ": FAILED: " << why << '\n';
  return 1;
}

void passed(const std::string& check, const std::string& detail = "") {
  std::cout << check << ": ok" << (detail.empty() ? "" : " (" + detail + ")") << '\n';
}

int verify(const fs::path& manifest_path, const fs::path& package_path,
           const std::string& executable, const fs::path& public_key_path) {
  auto text = read_whole_file(manifest_path);
  if (!text) return failed("manifest", text.error());
  const auto json = nlohmann::json::parse(text.value(), nullptr, false);
  if (json.is_discarded()) return failed("manifest", manifest_path.string() + " is not JSON");
  auto manifest = updates::read_manifest(json);
  if (!manifest) return failed("manifest", manifest.error());
  std::string offer = "version " + manifest->version.to_string();
  if (manifest->rollout < 100) {
    std::ostringstream share;
    share << manifest->rollout;
    offer += manifest->rollout > 0 ? ", to " + share.str() + "% of installations"
                                   : ", stopped: offered to no installation";
  }
  passed("manifest", offer);

  auto entry = updates::choose_package(manifest.value(), updates::host_identity());
  if (!entry) return failed("platform entry", entry.error());
  passed("platform entry", entry->url);

  const std::string package_name = package_path.filename().string();
  const std::string url = entry->url.substr(0, entry->url.find_first_of("?#"));
  if (!url.ends_with("/" + package_name)) {
    return failed("package URL", "the entry's URL " + entry->url + " does not name the package " +
                                     package_name);
  }
  passed("package URL");

  auto package_text = read_whole_file(package_path);
  if (!package_text) return failed("package", package_text.error());
  const std::vector<std::uint8_t> package(package_text->begin(), package_text->end());

  std::string public_key(build::UPDATE_PUBLIC_KEY);
  std::string key_origin = "the key built into this program";
  if (!public_key_path.empty()) {
    auto key_file = read_whole_file(public_key_path);
    if (!key_file) return failed("signature", key_file.error());
    public_key = updates::encode_base64(key_file.value());
    key_origin = public_key_path.string();
  }
  if (auto verified = updates::verify_minisign(package, public_key, entry->signature); !verified) {
    return failed("signature", verified.error());
  }
  passed("signature", "against " + key_origin);

  if (auto format = updates::check_package_format(package_path, build::BUNDLE_KIND); !format) {
    return failed("package format", format.error());
  }
  const bool folder_installation = build::BUNDLE_KIND == "app";
  passed("package format",
         folder_installation ? "a gzip-compressed tar archive" : "a Debian package");
  if (!folder_installation) return 0;

  if (auto layout = check_layout(package_path, executable); !layout) {
    return failed("bundle layout", layout.error());
  }
  passed("bundle layout", executable + ", " + std::string(shell_file_name) + " and " +
                              std::string(updates::update_helper_path) +
                              " in the bundle");
  return 0;
}

int usage() {
  std::cerr << "usage: ruvo_release_helper platform-keys\n"
               "       ruvo_release_helper bundle-kind\n"
               "       ruvo_release_helper architecture\n"
               "       ruvo_release_helper version\n"
               "       ruvo_release_helper public-key\n"
               "       ruvo_release_helper bundle-marker\n"
               "       ruvo_release_helper compare-versions A B\n"
               "       ruvo_release_helper verify MANIFEST PACKAGE EXECUTABLE [PUBLIC_KEY_FILE]\n";
  return usage_status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "platform-keys") return platform_keys();
  if (args.size() == 1 && args[0] == "bundle-kind") return bundle_kind();
  if (args.size() == 1 && args[0] == "architecture") return architecture();
  if (args.size() == 1 && args[0] == "version") return version();
  if (args.size() == 1 && args[0] == "public-key") return public_key();
  if (args.size() == 1 && args[0] == "bundle-marker") return bundle_marker();
  if (args.size() == 3 && args[0] == "compare-versions") return compare_versions(args[1], args[2]);
  if ((args.size() == 4 || args.size() == 5) && args[0] == "verify") {
    return verify(args[1], args[2], args[3], args.size() == 5 ? fs::path(args[4]) : fs::path());
  }
  return usage();
}
