/*
 * Writes, removes and inspects the desktop entry that starts the program at login, and builds the
 * text of the macOS launch agent. enable checks the name and path, builds the entry through two
 * layers of escaping, then writes it; is_enabled also honours the switches desktop tools set
 * inside the file. The page commands share one constant LaunchAtLogin and keep no state of their
 * own, so the file on disk alone decides the answer. Text is refused before anything is written,
 * so a failed check leaves the old entry as it was.
 */
#include "services/launch_at_login/launch_at_login.h"

#include <glib.h>

#include <memory>

#include "base/atomic_file.h"
#include "base/glib_ptr.h"
#include "platform/bundle_programs.h"
#include "platform/app_config.h"

namespace ruvo {
namespace {

// Characters that make the desktop split or expand an unquoted argument.
constexpr std::string_view exec_reserved = " \t\n\"'\\><~|&;$*?#()`";
// Inside double quotes, these still need a backslash.
constexpr std::string_view exec_escaped_in_quotes = "\"`$\\";

bool is_utf8(std::string_view text) {
  // The length is passed because a string_view need not end in a NUL.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// XML 1.0 has no way to write other control characters.
bool has_control_character(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 characters are negative and would count
    // as control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

// Escapes in one pass into a new string, so the "&" of an added entity is not escaped again:
// "a&b<c" becomes "a&amp;b&lt;c".
std::string xml_text(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// `what` opens the failure text, so it has to read as the subject of a sentence, such as "the
// program's name".
Result<> check_entry_value(std::string_view what, std::string_view value) {
  if (value.empty()) return failure(std::string(what) + " is empty");
  if (!is_utf8(value)) return failure(std::string(what) + " is not UTF-8 text");
  if (value.find('\0') != std::string_view::npos) {
    return failure(std::string(what) + " holds a NUL character");
  }
  return success();
}

// GLib's loader looks for the program before it expands "%%", so it would never find a program
// whose path holds "%". Such a program is started by sh, which takes the path as data ($0),
// never as script text.
std::vector<std::string> exec_arguments(const std::string& executable) {
  if (executable.find('%') == std::string::npos) return {executable};
  // "exec" replaces the shell with the program, so no sh process stays behind it. The quotes
  // around $0 keep a path with spaces in one piece.
  return {"/bin/sh", "-c", "exec \"$0\"", executable};
}

// Desktop settings tools switch an entry off in place instead of removing it.
bool switched_off_by_the_desktop(const std::filesystem::path& entry) {
  const auto file = KeyFilePtr::adopt(g_key_file_new());
  // An entry that cannot be loaded counts as not switched off.
  if (!g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  const auto flag = [&file](const char* key, bool when_absent) {
    // The getter returns false both for a stored false and for a key it cannot read; only the
    // error tells them apart. An absent or malformed value takes `when_absent`.
    GErrorPtr error;
    const bool value = g_key_file_get_boolean(file.get(), "Desktop Entry", key, error.out());
    return error ? when_absent : value;
  };
  // Either key is enough to switch the entry off: Hidden=true, or X-GNOME-Autostart-enabled=false.
  // With neither key present the entry is on.
  return flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  std::string out;
  // An empty argument needs quotes too, or it would vanish from the line. For example, /opt/my
  // app/100% becomes "/opt/my app/100%%" with its quotes, while /opt/app stays bare.
  const bool quoted =
      argument.empty() || argument.find_first_of(exec_reserved) != std::string_view::npos;
  if (quoted) out += '"';
  for (const char c : argument) {
    // Each character that needs a backslash is also in exec_reserved, so an argument that holds
    // one is always quoted and the unquoted form never needs escaping.
    if (quoted && exec_escaped_in_quotes.find(c) != std::string_view::npos) out += '\\';
    // A lone "%" would start a field code, which the desktop replaces.
    if (c == '%') out += '%';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

// This is the outer layer, undone first when the file is read. It must run after
// quote_exec_argument, whose backslashes it doubles: \$ is stored as \\$.
std::string desktop_entry_string(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

Result<std::string> autostart_entry_text(std::string_view name,
                                         const std::filesystem::path& executable) {
  RUVO_TRY(check_entry_value("the program's name", name));
  const std::string path = executable.string();
  RUVO_TRY(check_entry_value("the program's path", path));
  // An entry has no working directory to resolve a relative path against.
  if (!executable.is_absolute()) return failure("the program's path is not absolute: " + path);
  std::string exec;
  // Each argument is quoted on its own and the joined line is escaped once, below. For
  // /opt/100%/run the line before that escaping is /bin/sh -c "exec \"\$0\"" /opt/100%%/run.
  for (const std::string& argument : exec_arguments(path)) {
    if (!exec.empty()) exec += ' ';
    exec += quote_exec_argument(argument);
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + desktop_entry_string(name) + "\n"
         "Exec=" + desktop_entry_string(exec) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<std::string> launch_agent_plist(std::string_view label,
                                       const std::vector<std::string>& program_arguments) {
  if (program_arguments.empty()) return failure("a launch agent needs a program to start");
  // The views point into the caller's strings, which outlive this call. The label goes through the
  // same check as the arguments.
  std::vector<std::string_view> values{label};
  values.insert(values.end(), program_arguments.begin(), program_arguments.end());
  for (const std::string_view value : values) {
    // Escaping cannot repair bad UTF-8 or control characters, so they are refused before any text
    // is built.
    if (!is_utf8(value) || has_control_character(value)) {
      return failure("a launch agent cannot hold the text " + std::string(value));
    }
  }
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>Label</key>\n"
      "  <string>" + xml_text(label) + "</string>\n"
      "  <key>ProgramArguments</key>\n"
      "  <array>\n";
  for (const std::string& argument : program_arguments) {
    text += "    <string>" + xml_text(argument) + "</string>\n";
  }
  text +=
      "  </array>\n"
      "  <key>RunAtLoad</key>\n"
      "  <true/>\n"
      "</dict>\n"
      "</plist>\n";
  return text;
}

std::filesystem::path autostart_folder(std::string_view config_home, std::string_view home) {
  std::filesystem::path config(config_home);
  // With home /home/u, an empty or relative config_home gives /home/u/.config/autostart, while
  // /cfg gives /cfg/autostart.
  if (config_home.empty() || !config.is_absolute()) {
    config = std::filesystem::path(home) / ".config";
  }
  return config / "autostart";
}

// entry_ is built from the members, since the parameters have been moved from by then. Members are
// initialized in the order of their declaration, so folder_ and name_ must stay declared before
// entry_.
LaunchAtLogin::LaunchAtLogin(std::filesystem::path folder, std::string name,
                             std::filesystem::path executable)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      executable_(std::move(executable)),
      entry_(folder_ / (name_ + ".desktop")) {}

Result<> LaunchAtLogin::enable() const {
  // The text comes first, so a refused name or path creates no folder. Writing it over an entry
  // the desktop switched off turns that entry on again, as the new text has no Hidden key and
  // enables autostart.
  RUVO_TRY_VALUE(text, autostart_entry_text(name_, executable_));
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) return failure("cannot create " + folder_.string() + ": " + error.message());
  return write_file_atomically(entry_, text);
}

Result<> LaunchAtLogin::disable() const {
  std::error_code error;
  // Removing a file that does not exist sets no error, so disabling twice succeeds.
  std::filesystem::remove(entry_, error);
  if (error) return failure("cannot remove " + entry_.string() + ": " + error.message());
  return success();
}

Result<bool> LaunchAtLogin::is_enabled() const {
  std::error_code error;
  const bool exists = std::filesystem::is_regular_file(entry_, error);
  // A missing entry may be reported through `error`; that means disabled, not failed. Other
  // errors, such as a folder that may not be searched, leave the answer unknown and are passed on.
  if (error && error != std::errc::no_such_file_or_directory) {
    return failure("cannot read " + entry_.string() + ": " + error.message());
  }
  if (!exists) return false;
  return !switched_off_by_the_desktop(entry_);
}

void add_launch_at_login_commands(CommandDispatch& dispatch, LaunchAtLogin launch_at_login) {
  const std::string_view service = service_names::launch_at_login;
  // Shared because the handlers outlive this function and each needs the same entry.
  const auto entry = std::make_shared<const LaunchAtLogin>(std::move(launch_at_login));
  dispatch.add(service, "enable", [entry](PageCall call) {
    auto enabled = entry->enable();
    call.reply(enabled ? Answer::success() : Answer::failure(enabled.error()));
  });
  dispatch.add(service, "disable", [entry](PageCall call) {
    auto disabled = entry->disable();
    call.reply(disabled ? Answer::success() : Answer::failure(disabled.error()));
  });
  dispatch.add(service, "is_enabled", [entry](PageCall call) {
    auto enabled = entry->is_enabled();
    call.reply(enabled ? Answer::success(enabled.value()) : Answer::failure(enabled.error()));
  });
}

void add_launch_at_login_service(CommandDispatch& dispatch, const std::string& product_name) {
  const char* config_home = g_getenv("XDG_CONFIG_HOME");
  // The kernel's link names the running shell by its canonical path; a login starts the
  // launcher beside it, as the desktop entry does.
  std::error_code error;
  const std::filesystem::path shell = std::filesystem::canonical("/proc/self/exe", error);
  // An unset variable is passed as "", since a string_view cannot be made from a null pointer. If
  // the running program's path cannot be found, the executable is left empty: the commands are
  // still registered, and enable fails with the reason that the path is empty.
  add_launch_at_login_commands(
      dispatch, LaunchAtLogin(autostart_folder(config_home ? config_home : "", g_get_home_dir()),
                              product_name,
                              error ? std::filesystem::path()
                                    : shell.parent_path() / launcher_file_name));
}

}  // namespace ruvo
