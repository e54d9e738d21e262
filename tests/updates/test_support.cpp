/*
 * Gives the update tests their surroundings: outside programs run as child processes, local
 * servers with certificates made on demand, signing keys and bundles on disk, and forked children
 * with fewer rights or a tiny file system. A server prints its port when it starts, and the tests
 * then follow it through files: the release server's routes are written for it, and logged
 * requests are read back. Work in a forked child cannot change the test's memory, so it reports as
 * text through a pipe. Certificates and program copies are made once per process and shared by
 * later callers.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "config/compiled_config.h"
#include "updates/base64.h"

// POSIX leaves this declaration to the program. Spawned children receive the current environment
// through it, including variables that a test has set.
extern char** environ;

namespace ruvo::test {
namespace {

// The pointers borrow from `argv`, which must outlive the result. The spawn functions want
// non-const pointers and a null at the end, hence the cast and the extra element.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

// Returns the program's exit code, or -1 when it could not be started or was ended by a signal, so
// a test for 0 covers every failure. `argv` must hold at least the program's name. Standard error
// stays connected, which leaves a failing tool's message in the test output.
int run(const std::vector<std::string>& argv) {
  auto args = c_argv(argv);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With no input to read, a tool that asks a question on standard input meets end of file instead
  // of holding up the test.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The `p` variant searches PATH, so "python3" is enough. It returns an error number directly,
  // and `pid` is meaningful only when that is 0.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command goes through the shell, so callers must quote paths themselves. The exit status is
// dropped, and a command that fails silently gives an empty text.
std::string output_of(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  // Only one final newline goes: "amd64\n" becomes "amd64", while newlines inside stay, as
  // write_bundle_metainfo needs them to find the second line.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

const Certificates& certificates() {
  // Static like the certificates below, so the folder lasts as long as the paths handed out.
  static TempDir dir;
  // The script runs on the first call only. If it throws, the static stays uninitialised and the
  // next call tries again.
  static const Certificates made = [] {
    const fs::path folder = dir.path() / "ca";
    if (run({"bash", std::string(RUVO_SOURCE_DIR) + "/tests/updates/make_certs.sh",
             folder.string()}) != 0) {
      throw std::runtime_error("could not make the test certificates");
    }
    return Certificates{folder / "ca.pem", folder / "server.pem", folder / "server.key",
                        folder / "other.pem", folder / "other.key"};
  }();
  return made;
}

fs::path fixture_key_dir() { return fs::path(RUVO_SOURCE_DIR) / "tests/fixtures/release-key"; }

fs::path build_of_version(const fs::path& folder, const fs::path& build_dir,
                          const std::string& version) {
  // The same place below the folder as in a real build folder, so the result can be given wherever
  // a build folder is expected.
  const fs::path helper = folder / "updates" / "ruvo_release_helper";
  fs::create_directories(helper.parent_path());
  // The script answers `version` itself and hands every other command, with its arguments, to the
  // real helper. `exec` replaces the shell, so the helper's exit code reaches the caller
  // unchanged.
  write_file(helper, "#!/bin/sh\n[ \"$1\" = version ] && exec echo " + version + "\nexec '" +
                         (build_dir / "updates" / "ruvo_release_helper").string() + "' \"$@\"\n");
  fs::permissions(helper, fs::perms::owner_all);
  return folder;
}

void write_bundle_metainfo(const fs::path& bundle, const fs::path& build_dir,
                           const std::string& version) {
  // The helper's bundle marker names the identifier on its second line.
  const std::string marker =
      output_of("'" + (build_dir / "updates" / "ruvo_release_helper").string() + "' bundle-marker");
  // Takes everything after the first newline; output_of has already removed the last one. For
  // "a\nb" this gives "b". Without a newline, npos + 1 wraps to 0 and the whole text is taken.
  const std::string identifier = marker.substr(marker.find('\n') + 1);
  const fs::path metainfo = bundle / "share" / "metainfo" / (identifier + ".metainfo.xml");
  fs::create_directories(metainfo.parent_path());
  write_file(metainfo, "<component><releases><release version=\"" + version +
                           "\"/></releases></component>\n");
}

// The whole text of the key file is encoded, not just the key inside it; updater_config passes
// this form as `pubkey`.
std::string fixture_public_key() {
  return updates::encode_base64(read_file(fixture_key_dir() / "release.pub"));
}

std::string minisign_sign(const fs::path& file, const fs::path& secret_key, bool legacy) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S", "-s", secret_key.string(), "-m",
                                   file.string(), "-x", signature.string()};
  // Asks for minisign's older format, which signs the file's content directly instead of a hash of
  // it.
  if (legacy) argv.emplace_back("-l");
  if (run(argv) != 0) throw std::runtime_error("minisign could not sign " + file.string());
  return read_file(signature);
}

namespace {

// Starts a test server written in Python, which reports its port on its first line of output.
pid_t start_server(const std::vector<std::string>& argv, int& port) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  auto args = c_argv(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, and its copy of the read end is
  // closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading: while it is open, a server that dies
  // without a word would never produce end of file, and the read below would wait for ever.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("could not start " + argv[1]);
  }
  std::string line;
  // Reading byte by byte lets the loop stop at the newline, without waiting for the server to fill
  // a buffer or exit.
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  port = std::atoi(line.c_str());
  // atoi gives 0 for an empty or non-numeric line, so a server that failed at once ends up here
  // too. It is stopped and reaped before the throw, because the caller never learns its pid.
  if (port <= 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error(argv[1] + " did not report its port");
  }
  return pid;
}

void stop_server(pid_t pid) {
  // Guards against more than a server that never started: kill() with 0 signals the caller's whole
  // process group, and with -1 every process it may signal.
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// One JSON value per line. A log that does not exist yet reads as no requests, while a malformed
// line throws.
std::vector<nlohmann::json> read_log(const fs::path& log) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

}  // namespace

ReleaseServer::ReleaseServer(bool other_host_certificate) {
  const auto& certs = certificates();
  // Puts a routes file in place before the server is started with its path.
  set_routes(nlohmann::json::object());
  pid_ = start_server(
      {"python3", std::string(RUVO_SOURCE_DIR) + "/tests/updates/release_server.py", "--cert",
       (other_host_certificate ? certs.other_cert : certs.server_cert).string(), "--key",
       (other_host_certificate ? certs.other_key : certs.server_key).string(), "--routes",
       (dir() / "routes.json").string(), "--log", (dir() / "requests.log").string()},
      port_);
}

ConnectProxy::ConnectProxy(const std::string& credentials) {
  std::vector<std::string> argv = {
      "python3", std::string(RUVO_SOURCE_DIR) + "/tests/updates/connect_proxy.py", "--log",
      (dir_.path() / "requests.log").string()};
  // Without credentials the option is left out altogether instead of being passed empty.
  if (!credentials.empty()) {
    argv.push_back("--credentials");
    argv.push_back(credentials);
  }
  pid_ = start_server(argv, port_);
}

// The destructor's body runs before the members go, so the process has ended by the time `dir_` is
// destroyed.
ConnectProxy::~ConnectProxy() { stop_server(pid_); }

std::vector<nlohmann::json> ConnectProxy::requests() const {
  return read_log(dir_.path() / "requests.log");
}

ReleaseServer::~ReleaseServer() { stop_server(pid_); }

std::string ReleaseServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void ReleaseServer::set_routes(const nlohmann::json& routes) {
  // Written whole and renamed, so the server never reads half a script.
  write_file(dir() / "routes.json.new", routes.dump());
  fs::rename(dir() / "routes.json.new", dir() / "routes.json");
  std::error_code ignored;
  // Drops what was logged under the former routes, so requests() no longer returns it. The error
  // code overload keeps a failed removal from throwing.
  fs::remove(dir() / "requests.log", ignored);
}

std::vector<nlohmann::json> ReleaseServer::requests() const {
  return read_log(dir() / "requests.log");
}

namespace {

// Runs `work` in a forked child after `prepare` (which gives a text when it fails) and returns
// what it reported through a pipe.
std::string run_in_child(const std::function<std::string()>& prepare,
                         const std::function<std::string()>& work) {
  int result_pipe[2];
  if (pipe(result_pipe) != 0) throw std::runtime_error("pipe failed");
  // A fork rather than a spawn, because `work` is a closure over this process's memory; the child
  // runs it on its own copy.
  const pid_t child = fork();
  if (child == 0) {
    close(result_pipe[0]);
    // Any text from `prepare` means failure: `work` is skipped and that text becomes the report.
    std::string report = prepare();
    if (report.empty()) report = work();
    (void)!write(result_pipe[1], report.data(), report.size());
    // Leaves without running static destructors or exit handlers, which belong to the parent; the
    // folders held in statics here are still in use there.
    _exit(0);
  }
  close(result_pipe[1]);
  std::string report;
  char buffer[4096];
  // The pipe is drained before waiting. A report larger than the pipe's buffer would otherwise
  // block the child in write while the parent waited for it to exit.
  for (ssize_t n; (n = read(result_pipe[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(result_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives this fixed text, and whatever it had already written is
  // discarded.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child process failed)";
  return report;
}

}  // namespace

std::string run_in_unprivileged_child(const std::function<std::string()>& work) {
  constexpr uid_t nobody = 65534;
  return run_in_child(
      [] {
        // The arguments are the real, effective and saved user. Only the effective one changes,
        // and that is the one file access is judged by. A test run that is not root already lacks
        // the rights, so nothing is changed.
        if (geteuid() == 0 && setresuid(0, nobody, 0) != 0) return std::string("(setresuid failed)");
        return std::string();
      },
      work);
}

// Lets a process running as another user read and execute a program from a folder it may not be
// able to enter. A program is copied once; later calls return the same copy even if the original
// has changed since.
fs::path reachable_copy(const fs::path& program) {
  constexpr auto readable_by_all = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
  static TempDir dir;
  static std::map<fs::path, fs::path> copies;
  if (const auto found = copies.find(program); found != copies.end()) return found->second;
  // A folder for each copy, so that two programs of one name never meet.
  const fs::path folder = dir.path() / std::to_string(copies.size());
  fs::create_directory(folder);
  const fs::path copy = folder / program.filename();
  fs::copy_file(program, copy);
  // Every level needs opening, since reaching the copy takes execute permission on each folder
  // above it.
  for (const fs::path& path : {dir.path(), folder, copy}) fs::permissions(path, readable_by_all);
  return copies[program] = copy;
}

fs::path pkexec_standin(std::string_view name) {
  return reachable_copy(fs::path(RUVO_SOURCE_DIR) / "tests/updates/pkexec" / name);
}

std::string run_on_small_file_system(const fs::path& mount_point, std::size_t size,
                                     const std::function<std::string()>& work) {
  // Mounting needs administrator rights; without them the report is the text below and `work`
  // never runs. A new namespace can still pass mounts on to its parent, so all mounts are made
  // private before the tmpfs appears. The size is in bytes: 65536 gives "size=65536".
  return run_in_child(
      [&] {
        // The mount stays in the child's own namespace, so nothing outlives the child.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mount_point.c_str(), "tmpfs", 0,
                  ("size=" + std::to_string(size)).c_str()) != 0) {
          return std::string("(cannot mount a small file system: ") + std::strerror(errno) + ")";
        }
        return std::string();
      },
      work);
}

// Port 0, left by the zeroed address, makes the kernel choose a free port, and getsockname reads
// back which. Nothing holds the port after the return, so it is meant for use straight away.
int closed_port() {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(socket_fd);  // bound but never listening, and now released
  return ntohs(address.sin_port);
}

AppConfig updater_config(const std::vector<std::string>& endpoints, std::string_view version,
                         std::string public_key) {
  auto config = config::compiled_config();
  if (!config) throw std::runtime_error(config.error());
  AppConfig result = std::move(config).value();
  // Replaces the updater's settings as a whole, so no endpoint or key compiled into the program
  // remains; the other services keep theirs.
  result.service_settings[std::string(service_names::updater)] = {
      {"endpoints", endpoints}, {"pubkey", std::move(public_key)}};
  auto parsed = parse_semver(version);
  if (!parsed) throw std::runtime_error(parsed.error());
  // The version is held twice, parsed and as text, and both must be set from the same argument. A
  // text that is not a semantic version throws above.
  result.package.version = std::move(parsed).value();
  result.version = std::string(version);
  return result;
}

}  // namespace ruvo::test
