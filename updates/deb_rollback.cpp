/*
 * Packs the installed package into a .deb again before apt runs and, when apt fails midway,
 * installs that file and purges what was added. The caller must take the package set, the version
 * and the saved file before the first change, since the database no longer tells them afterwards.
 * The queries and save_installed leave the package database as it is; put_back alone changes it,
 * and ends with an audit. Each query starts a new process, so its answer is current.
 */
#include "updates/deb_rollback.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "updates/run_program.h"
#include "updates/working_folder.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

const std::vector<std::string> unattended = {"DEBIAN_FRONTEND=noninteractive"};

std::vector<std::string> query(const DebSystem& system, std::initializer_list<std::string> words) {
  std::vector<std::string> command{"/usr/bin/dpkg-query"};
  if (system.root != "/") command.push_back("--root=" + system.root.string());
  command.insert(command.end(), words);
  return command;
}

std::vector<std::string> lines_of(const std::string& text) {
  // Empty lines are left out, which lets callers read a line's first character without a test.
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string os_failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// The package's status paragraph as its control file: without the fields that describe its
// state on this system rather than the package.
std::string control_of(const std::string& status) {
  // A line that starts with a blank continues the field above it and shares its fate: after
  // "Conffiles:" the indented paths below are dropped too, while the indented lines of a
  // description stay. The list of configuration files is not lost, as it is copied from dpkg's
  // database as a part of its own.
  std::string control;
  bool dropped = false;
  for (const auto& line : lines_of(status)) {
    if (line.front() != ' ' && line.front() != '\t') {
      dropped = line.starts_with("Status:") || line.starts_with("Config-Version:") ||
                line.starts_with("Conffiles:");
    }
    if (!dropped) control += line + "\n";
  }
  return control;
}

// One entry of the installed package, copied with its kind, mode and owner.
Result<> copy_entry(const fs::path& from, const fs::path& to) {
  // lstat looks at a link itself, so that a link is copied as a link and not as the file it leads
  // to.
  struct stat status {};
  // A file that someone deleted since is not in the copy either.
  if (lstat(from.c_str(), &status) != 0) return success();
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) return failure(os_failure("cannot create", to.parent_path(), error.value()));
  if (S_ISDIR(status.st_mode)) {
    // An existing folder is no error: copying an entry inside it may have made it first. The
    // narrow mode lasts until the chmod below.
    if (mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) {
      return failure(os_failure("cannot create", to, errno));
    }
  } else if (S_ISLNK(status.st_mode)) {
    const fs::path target = fs::read_symlink(from, error);
    if (!error) fs::create_symlink(target, to, error);
  } else if (S_ISREG(status.st_mode)) {
    fs::copy_file(from, to, error);
  } else {
    // Devices, sockets and pipes are left out of the copy without an error.
    return success();
  }
  if (error) return failure(os_failure("cannot copy", from, error.value()));
  // The owner goes only where this user may give it; a copy made as root keeps every owner.
  (void)lchown(to.c_str(), status.st_uid, status.st_gid);
  // The mode comes after the owner, because a change of owner can clear the set-user-ID and
  // set-group-ID bits, which 07777 keeps. Links are passed over, as chmod would change their
  // target.
  if (!S_ISLNK(status.st_mode) && chmod(to.c_str(), status.st_mode & 07777) != 0) {
    return failure(os_failure("cannot set the mode of", to, errno));
  }
  return success();
}

// The files come from the disk as they are now, so a configuration file the administrator edited
// is packed with the edits.
Result<> build_package(const DebSystem& system, const std::string& name, const fs::path& tree,
                       const fs::path& deb) {
  RUVO_TRY_VALUE(status, program_output(query(system, {"--status", name})));
  RUVO_TRY_VALUE(files, program_output(query(system, {"--listfiles", name})));
  RUVO_TRY_VALUE(control_files, program_output(query(system, {"--control-path", name})));

  const fs::path control = tree / "DEBIAN";
  std::error_code error;
  fs::create_directories(control, error);
  if (error) return failure(os_failure("cannot create", control, error.value()));
  // dpkg-deb refuses a control folder with a narrower mode, which a strict umask would give.
  chmod(control.c_str(), 0755);
  std::ofstream(control / "control") << control_of(status);
  // Maintainer scripts, conffiles, md5sums and the like, named <package>.<part> in dpkg's
  // database.
  for (const auto& line : lines_of(control_files)) {
    const fs::path file(line);
    // The last extension without its dot: "name.postinst" becomes "postinst".
    const std::string part = file.extension().string().substr(1);
    RUVO_TRY(copy_entry(file, control / part));
  }
  for (const auto& line : lines_of(files)) {
    // Lines that are not paths tell of diversions.
    if (line.front() != '/' || line == "/.") continue;
    // The leading slash must go, since joining an absolute path would discard the folder before
    // it: "/usr/bin/x" is read below the system's root and written below the tree.
    const fs::path relative = fs::path(line).relative_path();
    RUVO_TRY(copy_entry(system.root / relative, tree / relative));
  }
  // Uncompressed: the copy lives only as long as the installation.
  const int built = run_program({"/usr/bin/dpkg-deb", "-Znone", "--build", tree.string(),
                                 deb.string()},
                                OutputTo::nowhere);
  if (built != 0) return failure("dpkg-deb cannot pack the installed " + name + " again");
  return success();
}

}  // namespace

Result<std::set<std::string>> present_packages(const DebSystem& system) {
  RUVO_TRY_VALUE(listing,
                 program_output(query(system, {"--show", "--showformat",
                                               "${db:Status-Abbrev}${Package}\n"})));
  // A removed package whose configuration files remain ("rc ") counts as present, so put_back does
  // not purge what was there before.
  std::set<std::string> present;
  for (const auto& line : lines_of(listing)) {
    // Three letters (wanted, state, error), then the name; state "n" is not installed.
    if (line.size() > 3 && line[1] != 'n') present.insert(line.substr(3));
  }
  return present;
}

Result<std::optional<std::string>> installed_version(const DebSystem& system,
                                                     const std::string& name) {
  RUVO_TRY_VALUE(listing,
                 program_output(query(system, {"--show", "--showformat",
                                               "${db:Status-Abbrev}${Package} ${Version}\n"})));
  // The whole list is searched because dpkg-query fails when asked for an unknown name, while here
  // a missing package is a normal, empty answer. The blank after the name keeps "abc" from
  // matching "abc-data".
  for (const auto& line : lines_of(listing)) {
    // "ii ": to be installed, installed, no error.
    if (line.starts_with("ii " + name + " ")) {
      // Skips "ii ", the name and one blank: for "ii abc 1.2" that is 4 + 3 = 7 characters, which
      // leaves "1.2".
      return std::optional<std::string>(line.substr(4 + name.size()));
    }
  }
  return std::optional<std::string>();
}

Result<std::string> audit(const DebSystem& system) {
  std::vector<std::string> command{"/usr/bin/dpkg"};
  if (system.root != "/") command.push_back("--root=" + system.root.string());
  command.push_back("--audit");
  return program_output(command);
}

Result<> save_installed(const DebSystem& system, const std::string& name, const fs::path& folder,
                        const fs::path& deb) {
  // Fails when the folder exists, so that no older files get into the package. The .deb must lie
  // outside this folder, which is removed whether or not the build worked.
  if (mkdir(folder.c_str(), 0700) != 0) return failure(os_failure("cannot create", folder, errno));
  auto built = build_package(system, name, folder, deb);
  remove_tree(folder);
  return built;
}

Result<> put_back(const DebSystem& system, const std::optional<fs::path>& saved,
                  const std::set<std::string>& before) {
  const auto dpkg = dpkg_command(system);
  // The old version goes in before the purge: while the new one is installed it may depend on the
  // packages it brought, and dpkg would refuse to remove them. With nothing saved, the new package
  // is purged with the others if its name is not in the earlier set.
  if (saved) {
    auto command = dpkg;
    command.insert(command.end(), {"--install", saved->string()});
    if (run_program(command, OutputTo::ours, unattended) != 0) {
      return failure("dpkg could not put the installed version back");
    }
  }
  RUVO_TRY_VALUE(present, present_packages(system));
  auto command = dpkg;
  command.push_back("--purge");
  // With a and b there before and a, b, c and d now, this becomes "c d". One command takes all the
  // names, so packages that depend on each other can go together; when there are none, dpkg is not
  // run.
  std::string brought;
  for (const auto& name : present) {
    if (before.contains(name)) continue;
    command.push_back(name);
    brought += (brought.empty() ? "" : " ") + name;
  }
  if (!brought.empty() && run_program(command, OutputTo::ours, unattended) != 0) {
    return failure("dpkg could not remove what apt brought (" + brought + ")");
  }
  // Packages can be left half configured even when the commands above succeed, so success also
  // needs an empty audit.
  RUVO_TRY_VALUE(unfinished, audit(system));
  if (!unfinished.empty()) return failure("dpkg reports unfinished packages:\n" + unfinished);
  return success();
}

}  // namespace ruvo::updates
