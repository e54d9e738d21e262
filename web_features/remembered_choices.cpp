/*
 * Stores choices as text in a key file. Nothing is cached: get() and set() each load the file
 * afresh, so separate objects with the same path see one another's changes.
 */
#include "web_features/remembered_choices.h"

#include <glib.h>

#include <filesystem>
#include <iostream>

#include "base/app_folders.h"
#include "base/glib_ptr.h"

namespace ruvo::gtk {
namespace {

constexpr const char* choices_file_name = "choices.ini";

KeyFilePtr new_key_file() { return KeyFilePtr::adopt(g_key_file_new()); }

}  // namespace

RememberedChoices::RememberedChoices(const std::string& identifier)
    : path_((app_folder(UserFolder::config, identifier) / choices_file_name).string()) {}

std::optional<std::string> RememberedChoices::get(const std::string& group,
                                                  const std::string& key) const {
  KeyFilePtr keys = new_key_file();
  if (!g_key_file_load_from_file(keys.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  // A missing group or key gives null, which the caller sees as no choice, just like a missing
  // file.
  GCharPtr value(g_key_file_get_string(keys.get(), group.c_str(), key.c_str(), nullptr));
  if (!value.get()) return std::nullopt;
  return std::string(value.get());
}

void RememberedChoices::set(const std::string& group, const std::string& key,
                            const std::string& value) {
  KeyFilePtr keys = new_key_file();
  // A missing file is the first choice; an unreadable one is replaced.
  g_key_file_load_from_file(keys.get(), path_.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  // The change is made on top of what was loaded, so choices in other groups survive the save.
  g_key_file_set_string(keys.get(), group.c_str(), key.c_str(), value.c_str());
  g_mkdir_with_parents(std::filesystem::path(path_).parent_path().c_str(), 0700);
  GErrorPtr error;
  // A failed save is only reported; the caller carries on and the choice is not remembered.
  if (!g_key_file_save_to_file(keys.get(), path_.c_str(), error.out())) {
    std::cerr << "cannot save " << path_ << ": " << error.message() << std::endl;
  }
}

}  // namespace ruvo::gtk
