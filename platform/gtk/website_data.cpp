#include "platform/gtk/website_data.h"

#include "base/app_folders.h"
#include "base/startup_trace.h"

namespace ruvo::gtk {

std::string app_data_dir(const std::string& identifier) {
  return app_folder(UserFolder::data, identifier).string();
}

std::string app_cache_dir(const std::string& identifier) {
  return app_folder(UserFolder::cache, identifier).string();
}

namespace {

GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier) {
  StartupStep step("website data");
  const std::string data_dir = app_data_dir(identifier);
  const std::string cache_dir = app_cache_dir(identifier);
  // WebKit creates the folders it writes; the cookie database needs its folder first.
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(),
      nullptr));
  GCharPtr cookies(g_build_filename(data_dir.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  return context;
}

}  // namespace

GObjectPtr<WebKitWebContext> app_web_context(const std::string& identifier) {
  // Main thread only, like every WebKit call. Never freed: it must outlive every view, and
  // WebKit is not to be torn down by static destructors at exit.
  static const auto* context = new GObjectPtr<WebKitWebContext>(make_web_context(identifier));
  return *context;
}

}  // namespace ruvo::gtk
