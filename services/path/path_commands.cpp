/*
 * Answers the path commands of pages: each handler reads its arguments through PageArgs, computes,
 * and replies once, with the first failure if there is one. Most commands are plain string work,
 * and path_normalize is the core that path_join, path_resolve and path_inside build on.
 * resolve_directory goes further: base_directory picks a folder from the UserFolders it is given,
 * then path_inside adds the page's relative path if that stays below the folder.
 * session_user_folders fills a UserFolders from the environment and GLib, leaving unknown folders
 * empty or absent so that base_directory can choose a default or fail.
 */
#include "services/path/path_commands.h"

#include <glib.h>

#include <utility>

#include "bridge/page_args.h"

namespace ruvo {
namespace {

constexpr std::string_view service = "path";

constexpr std::string_view no_working_folder =
    "cannot resolve a relative path: pages have no working folder";

bool absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Keeps empty parts, which path_normalize skips: "/a//b/" gives "", "a", "", "b", "". The parts
// are views into `path`, so its text must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The size check keeps the root: "/a//" becomes "/a", but "///" stops at "/".
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// An XDG folder setting, or the default under the home folder when it is unset or relative.
std::filesystem::path xdg_folder(const std::string& setting, const std::string& home,
                                 std::string_view fallback) {
  if (absolute(setting)) return setting;
  return std::filesystem::path(home) / fallback;
}

std::string special_folder_name(BaseDirectory directory) {
  switch (directory) {
    case BaseDirectory::desktop: return "Desktop";
    case BaseDirectory::document: return "Documents";
    case BaseDirectory::download: return "Download";
    case BaseDirectory::audio: return "Music";
    case BaseDirectory::picture: return "Pictures";
    case BaseDirectory::video: return "Videos";
    case BaseDirectory::public_share: return "Public";
    case BaseDirectory::templates: return "Templates";
    default: return "";
  }
}

// --- arguments ----------------------------------------------------------------------------

Result<BaseDirectory> directory_argument(const PageArgs& args) {
  RUVO_TRY_VALUE(found, args.required("directory"));
  const nlohmann::json& value = *found;
  if (!value.is_number_integer()) return args.invalid("directory", "expected a base directory number");
  const auto number = value.get<std::int64_t>();
  // The range test relies on the enumerators running without gaps from audio, 1, to templates, 23:
  // 0 and 24 are refused. A directory added before the first or after the last needs this test
  // changed too.
  if (number < static_cast<int>(BaseDirectory::audio) ||
      number > static_cast<int>(BaseDirectory::templates)) {
    return args.invalid("directory", "unknown base directory " + std::to_string(number));
  }
  return static_cast<BaseDirectory>(number);
}

Answer answer_of(Result<std::string> result) {
  if (!result) return Answer::failure(result.error());
  return Answer::success(std::move(result).value());
}

// A command of one "path" argument whose answer follows from it alone.
template <typename Compute>
PageCommand single_path_command(std::string_view command, Compute compute) {
  // The handler keeps `command` as a view, so its text must live as long as the registration; the
  // callers below pass string literals.
  return [command, compute](PageCall call) {
    auto path = PageArgs(call.args, command).path("path");
    if (!path) return call.reply(Answer::failure(path.error()));
    call.reply(Answer::success(compute(path.value(), call.args)));
  };
}

void resolve_directory(PageCall call, const UserFolders& folders, const std::string& identifier) {
  const PageArgs args(call.args, "resolve_directory");
  auto directory = directory_argument(args);
  if (!directory) return call.reply(Answer::failure(directory.error()));
  std::string relative;
  // Without a path, `relative` stays empty and path_inside answers the base directory itself.
  if (args.has("path")) {
    auto path = args.path("path");
    if (!path) return call.reply(Answer::failure(path.error()));
    relative = std::move(path).value();
  }
  auto base = base_directory(directory.value(), folders, identifier);
  if (!base) return call.reply(Answer::failure(base.error()));
  auto inside = path_inside(base.value(), relative);
  if (!inside) return call.reply(Answer::failure(inside.error()));
  call.reply(Answer::success(inside->string()));
}

}  // namespace

UserFolders session_user_folders(std::string resources) {
  const auto env = [](const char* name) {
    const char* value = g_getenv(name);
    return std::string(value ? value : "");
  };
  UserFolders folders;
  folders.home = g_get_home_dir();
  folders.config_home = env("XDG_CONFIG_HOME");
  folders.data_home = env("XDG_DATA_HOME");
  folders.cache_home = env("XDG_CACHE_HOME");
  folders.runtime_dir = env("XDG_RUNTIME_DIR");
  folders.temp = g_get_tmp_dir();
  folders.resources = std::move(resources);
  const std::pair<BaseDirectory, GUserDirectory> special[] = {
      {BaseDirectory::desktop, G_USER_DIRECTORY_DESKTOP},
      {BaseDirectory::document, G_USER_DIRECTORY_DOCUMENTS},
      {BaseDirectory::download, G_USER_DIRECTORY_DOWNLOAD},
      {BaseDirectory::audio, G_USER_DIRECTORY_MUSIC},
      {BaseDirectory::picture, G_USER_DIRECTORY_PICTURES},
      {BaseDirectory::video, G_USER_DIRECTORY_VIDEOS},
      {BaseDirectory::public_share, G_USER_DIRECTORY_PUBLIC_SHARE},
      {BaseDirectory::templates, G_USER_DIRECTORY_TEMPLATES},
  };
  for (const auto& [directory, user_directory] : special) {
    // GLib returns null for a folder that is not set. Leaving it out of the map makes
    // base_directory report it as missing.
    if (const char* path = g_get_user_special_dir(user_directory)) folders.special[directory] = path;
  }
  return folders;
}

Result<std::filesystem::path> base_directory(BaseDirectory directory, const UserFolders& folders,
                                             std::string_view identifier) {
  // Checked before the directory is looked at, so an unknown home folder fails even temp and
  // runtime, which do not use it.
  if (!absolute(folders.home)) return failure("the user's home folder is unknown");
  const std::filesystem::path config = xdg_folder(folders.config_home, folders.home, ".config");
  const std::filesystem::path data = xdg_folder(folders.data_home, folders.home, ".local/share");
  const std::filesystem::path cache = xdg_folder(folders.cache_home, folders.home, ".cache");
  const std::string own(identifier);
  switch (directory) {
    case BaseDirectory::home: return std::filesystem::path(folders.home);
    case BaseDirectory::config: return config;
    case BaseDirectory::data:
    case BaseDirectory::local_data: return data;
    case BaseDirectory::cache: return cache;
    case BaseDirectory::app_config: return config / own;
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data: return data / own;
    case BaseDirectory::app_cache: return cache / own;
    // With home "/home/u", no XDG_DATA_HOME and the identifier "demo", this is
    // "/home/u/.local/share/demo/logs".
    case BaseDirectory::app_log: return data / own / "logs";
    case BaseDirectory::font: return data / "fonts";
    case BaseDirectory::executable: return std::filesystem::path(folders.home) / ".local/bin";
    case BaseDirectory::temp:
      // The temporary folder has a fallback; the runtime and resource folders below have none and
      // fail instead.
      return std::filesystem::path(absolute(folders.temp) ? folders.temp : "/tmp");
    case BaseDirectory::runtime:
      if (!absolute(folders.runtime_dir)) return failure("the session has no runtime folder");
      return std::filesystem::path(folders.runtime_dir);
    case BaseDirectory::resource:
      if (!absolute(folders.resources)) return failure("the application's resource folder is unknown");
      return std::filesystem::path(folders.resources);
    default: break;
  }
  const auto special = folders.special.find(directory);
  if (special == folders.special.end() || !absolute(special->second)) {
    return failure("the user has no " + special_folder_name(directory) + " folder");
  }
  return std::filesystem::path(special->second);
}

std::string path_normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool is_absolute = absolute(path);
  // Remembered here because the loop drops empty parts, and with them the final slash that the
  // result must keep.
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (const std::string_view part : components(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the name before it: "a/b/../c" gives "a/c". With no name to cancel, a
      // relative path keeps it, so "../../a" stays as it is, while an absolute path drops it, so
      // "/../a" gives "/a".
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!is_absolute) kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string out = is_absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Everything may have cancelled out: "a/.." gives "." and "a/../" gives "./". The root already
  // ends in a slash and gets no second one.
  if (out.empty()) out = ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // A later part with a leading slash does not start over, unlike in path_resolve: "a" and "/b"
    // make "a//b", which normalizes to "a/b".
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return path_normalize(joined);
}

Result<std::string> path_resolve(const std::vector<std::string>& parts) {
  std::string resolved;
  // Walks from the last part back and stops at the first absolute one, so earlier parts have no
  // effect: "/a", "/c", "../d" builds "../d", then "/c/../d", and answers "/d".
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
    if (absolute(*part)) {
      // The trimmed view points into the temporary string from path_normalize, so it is copied
      // within this same expression.
      return std::string(without_trailing_slashes(path_normalize(resolved)));
    }
  }
  return failure(std::string(no_working_folder));
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Trims again for doubled slashes: "a//b" leaves "a/" before the last slash, and so "a". For
  // "/a" nothing is left, which stands for the root.
  const std::string_view parent = without_trailing_slashes(path.substr(0, slash));
  return parent.empty() ? "/" : std::string(parent);
}

std::string path_basename(std::string_view path, std::string_view suffix) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name equal to the suffix is kept whole: with ".txt", "a.txt" gives "a" but ".txt" stays
  // ".txt".
  if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) {
    base.remove_suffix(suffix.size());
  }
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  const std::string base = path_basename(path);
  const std::size_t dot = base.rfind('.');
  // Only the last dot counts, and a leading one starts a hidden name, not an extension: "a.tar.gz"
  // gives ".gz", ".profile" gives "".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

bool path_is_absolute(std::string_view path) { return absolute(path); }

Result<std::filesystem::path> path_inside(const std::filesystem::path& base,
                                          std::string_view relative) {
  if (relative.empty()) return base;
  if (relative.find('\0') != std::string_view::npos) {
    return failure("a path cannot hold a NUL character");
  }
  // std::filesystem's "/" operator drops its left side when the right side is absolute, so `base`
  // would be lost.
  if (absolute(relative)) {
    return failure("the path " + std::string(relative) + " must be relative to the base directory");
  }
  // Normalizing first moves any climb to the front, where one test finds it: "a/../../b" becomes
  // "../b" and is refused, "a/../b" becomes "b" and passes. A name such as "..b" is not a climb
  // and passes as well.
  const std::string normal = path_normalize(relative);
  if (normal == ".." || normal.starts_with("../")) {
    return failure("the path " + std::string(relative) + " leaves the base directory");
  }
  if (normal == "." || normal == "./") return base;
  return base / normal;
}

void add_path_commands(CommandDispatch& dispatch, std::function<UserFolders()> folders,
                       std::string identifier) {
  dispatch.add(service, "resolve_directory",
               [folders = std::move(folders), identifier = std::move(identifier)](PageCall call) {
                 resolve_directory(std::move(call), folders(), identifier);
               });
  dispatch.add(service, "resolve", [](PageCall call) {
    auto paths = PageArgs(call.args, "resolve").path_list("paths");
    if (!paths) return call.reply(Answer::failure(paths.error()));
    call.reply(answer_of(path_resolve(paths.value())));
  });
  dispatch.add(service, "join", [](PageCall call) {
    auto paths = PageArgs(call.args, "join").path_list("paths");
    if (!paths) return call.reply(Answer::failure(paths.error()));
    call.reply(Answer::success(path_join(paths.value())));
  });
  dispatch.add(service, "normalize",
               single_path_command("normalize", [](const std::string& path, const nlohmann::json&) {
                 return nlohmann::json(path_normalize(path));
               }));
  dispatch.add(service, "dirname",
               single_path_command("dirname", [](const std::string& path, const nlohmann::json&) {
                 return nlohmann::json(path_dirname(path));
               }));
  dispatch.add(service, "extname",
               single_path_command("extname", [](const std::string& path, const nlohmann::json&) {
                 return nlohmann::json(path_extname(path));
               }));
  dispatch.add(service, "is_absolute", single_path_command("is_absolute", [](const std::string& path,
                                                                             const nlohmann::json&) {
                 return nlohmann::json(path_is_absolute(path));
               }));
  // Takes an optional second argument, so it cannot use single_path_command. Without "ext" the
  // suffix stays empty and path_basename removes nothing.
  dispatch.add(service, "basename", [](PageCall call) {
    const PageArgs args(call.args, "basename");
    auto path = args.path("path");
    if (!path) return call.reply(Answer::failure(path.error()));
    std::string suffix;
    if (args.has("ext")) {
      auto ext = args.path("ext");
      if (!ext) return call.reply(Answer::failure(ext.error()));
      suffix = std::move(ext).value();
    }
    call.reply(Answer::success(path_basename(path.value(), suffix)));
  });
}

}  // namespace ruvo
