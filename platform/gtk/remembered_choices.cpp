/*
 * Keeps strings by group and key in choices.ini, in a folder named by the identifier under the
 * user's configuration directory. Nothing is cached: each read loads the file, and each write
 * loads it, changes one key and saves it whole, so the other entries survive.
 */
#include "platform/gtk/remembered_choices.h"

#include <glib.h>

#include <iostream>

namespace ruvo::gtk {
namespace {

struct KeyFile {
  GKeyFile* file = g_key_file_new();
  KeyFile() = default;
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;
  ~KeyFile() { g_key_file_unref(file); }
};

}  // namespace

RememberedChoices::RememberedChoices(const std::string& identifier) {
  gchar* path = g_build_filename(g_get_user_config_dir(), identifier.c_str(), "choices.ini", nullptr);
  path_ = path;
  g_free(path);
}

std::optional<std::string> RememberedChoices::get(const std::string& group,
                                                  const std::string& key) const {
  // No file, an unreadable one, and a missing group or key all give nullopt.
  KeyFile keys;
  if (!g_key_file_load_from_file(keys.file, path_.c_str(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  gchar* value = g_key_file_get_string(keys.file, group.c_str(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  std::string text = value;
  g_free(value);
  return text;
}

void RememberedChoices::set(const std::string& group, const std::string& key,
                            const std::string& value) {
  KeyFile keys;
  // A missing file is the first choice; an unreadable one is replaced.
  g_key_file_load_from_file(keys.file, path_.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  g_key_file_set_string(keys.file, group.c_str(), key.c_str(), value.c_str());
  gchar* dir = g_path_get_dirname(path_.c_str());
  // The folder may not exist before the first save; one made here is open to the user alone.
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  GError* error = nullptr;
  // A failed save is only logged; the caller is not told.
  if (!g_key_file_save_to_file(keys.file, path_.c_str(), &error)) {
    std::cerr << "cannot save " << path_ << ": " << error->message << std::endl;
    g_error_free(error);
  }
}

}  // namespace ruvo::gtk
