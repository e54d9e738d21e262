#include "updates/update_io_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "base/current_executable.h"

namespace ruvo::updates {
namespace {

struct ModuleFile {
  int fd = -1;
  std::string path;
  std::string error;
};

std::once_flag module_opened;
ModuleFile module_file;

// The module runs with the program's rights. As root (the administrator's installation step)
// it must be as safe from change as the executable itself: root's and no one else's to write.
Result<> check_module_owner(const struct stat& module) {
  if (!S_ISREG(module.st_mode)) return failure(module_file.path + " is not a regular file");
  if (geteuid() != 0) return success();
  if (module.st_uid != 0 || (module.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return failure(module_file.path + " may be changed by others than root");
  }
  return success();
}

void open_module_file() {
  auto executable = current_executable();
  if (!executable) {
    module_file.error = "the update module cannot be found: " + executable.error();
    return;
  }
  module_file.path = (executable.value().parent_path() / update_io_module_path).string();
  const int fd = ::open(module_file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    module_file.error = "cannot open the update module " + module_file.path + ": " +
                        std::strerror(errno);
    return;
  }
  struct stat status {};
  Result<> owner = fstat(fd, &status) == 0
                       ? check_module_owner(status)
                       : failure(module_file.path + ": " + std::strerror(errno));
  if (!owner) {
    module_file.error = "the update module is refused: " + owner.error();
    ::close(fd);
    return;
  }
  module_file.fd = fd;
}

Result<const UpdateIo*> load_module() {
  open_update_io_module();
  if (module_file.fd < 0) return failure(module_file.error);
  // Through the descriptor opened at start: the file this executable was installed with.
  const std::string opened = "/proc/self/fd/" + std::to_string(module_file.fd);
  void* module = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(module_file.fd);
  module_file.fd = -1;
  if (!module) {
    return failure("cannot load the update module " + module_file.path + ": " + dlerror());
  }
  using Entry = const UpdateIo* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(module, update_io_entry_name));
  const UpdateIo* functions = entry ? entry() : nullptr;
  if (!functions || functions->interface_version != update_io_interface_version) {
    // Never unloaded: a module that answered may have left threads or handlers behind.
    return failure("the update module " + module_file.path + " does not belong to this program");
  }
  return functions;
}

}  // namespace

void open_update_io_module() { std::call_once(module_opened, open_module_file); }

Result<const UpdateIo*> update_io() {
  static const Result<const UpdateIo*> loaded = load_module();
  return loaded;
}

// The update client's functions for a program that loads them from the module.

Result<HttpStatus> http_get(const HttpRequest& request, const BodyChunk& on_body) {
  auto io = update_io();
  if (!io) return failure(io.error());
  return io.value()->http_get(request, on_body);
}

// Without the module the hasher stays blank; the verification that would read it fails first.
PackageHasher::PackageHasher() : state_{} {
  if (auto io = update_io()) io.value()->start_hash(*this);
}

void PackageHasher::update(std::span<const std::uint8_t> piece) {
  if (auto io = update_io()) io.value()->hash(*this, piece);
}

PackageDigest PackageHasher::finish() {
  auto io = update_io();
  return io ? io.value()->finish_hash(*this) : PackageDigest{};
}

Result<> verify_minisign_file(const std::filesystem::path& file, const PackageDigest& digest,
                              std::string_view public_key, std::string_view signature) {
  auto io = update_io();
  if (!io) return failure(io.error());
  return io.value()->verify_minisign_file(file, digest, public_key, signature);
}

Result<> extract_package(const std::filesystem::path& package,
                         const std::filesystem::path& destination,
                         const EntryWritten& entry_written) {
  auto io = update_io();
  if (!io) return failure(io.error());
  return io.value()->extract_package(package, destination, entry_written);
}

}  // namespace ruvo::updates
