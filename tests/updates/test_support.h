// Real peers for the updater tests: a scripted HTTPS release server on 127.0.0.1 with the
// tests' own CA, and packages signed by the real minisign tool.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app_config.h"
#include "tests/support/test_files.h"

namespace ruvo::test {

// Runs a program without a shell and returns its exit status.
int run(const std::vector<std::string>& argv);

// What a shell command line writes to standard output, without its last line feed.
std::string output_of(const std::string& command);

// The tests' CA and certificates, made once per process in a temporary folder.
struct Certificates {
  fs::path ca, server_cert, server_key, other_cert, other_key;
};
const Certificates& certificates();

fs::path fixture_key_dir();

// The release tool publishes a build's own version only. The build under test as a build of
// `version`, in `folder`: its release helper answers "version" with it and hands every other
// question to the build's own. With the bundle's metainfo naming that version, the tests publish
// several releases from the one build.
fs::path build_of_version(const fs::path& folder, const fs::path& build_dir,
                          const std::string& version);
void write_bundle_metainfo(const fs::path& bundle, const fs::path& build_dir,
                           const std::string& version);
// base64 of the fixture public key file, as configured in UPDATE_PUBLIC_KEY.
std::string fixture_public_key();

// Signs `file` with minisign and returns the signature file's text.
std::string minisign_sign(const fs::path& file, const fs::path& secret_key, bool legacy = false);

class ReleaseServer {
 public:
  // Serves with the localhost certificate unless told otherwise.
  explicit ReleaseServer(bool other_host_certificate = false);
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;
  // Replaces the whole script and forgets the requests seen so far.
  void set_routes(const nlohmann::json& routes);
  // Each request seen: {"path": ..., "headers": {lower-case name: value}}.
  std::vector<nlohmann::json> requests() const;
  const fs::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// An HTTP proxy on 127.0.0.1 that tunnels CONNECT requests and reaches names under ".invalid"
// at 127.0.0.1 (tests/updates/connect_proxy.py); with `credentials` ("user:password") it asks
// for them.
class ConnectProxy {
 public:
  explicit ConnectProxy(const std::string& credentials = "");
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  // Each request seen: {"target": "host:port", "authorized": bool}.
  std::vector<nlohmann::json> requests() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Runs `work` in a child process without the right to change other users' folders: as root,
// the child takes the user nobody as its effective user and keeps root as its real one, which a
// stand-in for pkexec takes back as the real one would grant it. Returns what `work` returned,
// or a text that says how the child ended.
std::string run_in_unprivileged_child(const std::function<std::string()>& work);

// A copy of `program` that the unprivileged child can run and check, whatever the modes of the
// folders that hold the checkout and the build: made once per process, in a folder of its own
// under the system's temporary folder that anyone may enter and only its owner change.
fs::path reachable_copy(const fs::path& program);

// The stand-in for pkexec named `name` (tests/updates/pkexec), as a reachable copy.
fs::path pkexec_standin(std::string_view name);

// Runs `work` in a child process that sees a tmpfs of `size` bytes at `mount_point`, mounted in
// the child's private mount namespace (root only). Returns what `work` returned, or a text that
// says why it could not run.
std::string run_on_small_file_system(const fs::path& mount_point, std::size_t size,
                                     const std::function<std::string()>& work);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// An application configuration whose updater asks `endpoints`, installed as `version`.
AppConfig updater_config(const std::vector<std::string>& endpoints,
                         std::string_view version = "2.0.2",
                         std::string public_key = fixture_public_key());

}  // namespace ruvo::test
