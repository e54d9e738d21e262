#include "web_features/downloads.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "base/origin.h"
#include "platform/gtk/main_loop.h"
#include "web_features/download_name.h"
#include "web_features/service_page.h"
#include "web_features/web_texts.h"

namespace ruvo::gtk {
namespace {

constexpr const char* open_folder_action = "open-download-folder";
// Beyond this many files of one name, the download fails rather than search on.
constexpr int max_numbered = 9999;

std::string in_folder(const std::string& folder, const std::string& name) {
  GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
  return path.get();
}

// Moves the complete file to the first free numbered name; a hard link claims a name without
// ever replacing a file that appeared meanwhile.
std::optional<std::string> move_to_free_name(const std::string& partial, const std::string& folder,
                                             const std::string& name) {
  for (int n = 0; n <= max_numbered; ++n) {
    const std::string final_name = numbered_download_name(name, n);
    const std::string target = in_folder(folder, final_name);
    if (link(partial.c_str(), target.c_str()) == 0) {
      g_unlink(partial.c_str());
      return final_name;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: rename, having looked first.
    if (g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) continue;
    if (g_rename(partial.c_str(), target.c_str()) == 0) return final_name;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

struct Downloads::Running {
  Downloads* owner = nullptr;
  unsigned id = 0;
  GObjectPtr<WebKitDownload> download;
  std::string name;          // the safe name the file is meant to get
  std::string partial_path;  // where it is written until complete
  bool failed = false;
  std::vector<SignalConnection> connections;
};

std::string download_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

Downloads::Downloads(GApplication* application, WebKitWebView* view, std::string service_url)
    : application_(application), view_(view), service_url_(std::move(service_url)) {
  started_ = SignalConnection(webkit_web_view_get_context(view), "download-started",
                              G_CALLBACK(on_started), this);
  // Connected before the window's navigation rule, which never admits a blob: URL.
  decide_policy_ = SignalConnection(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // The notification's button opens the folder; the action takes no path, so nothing that
  // can reach the application's actions on the bus can make it open an arbitrary file.
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(open_folder_action, nullptr));
  g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {
                     GCharPtr uri(g_filename_to_uri(download_folder().c_str(), nullptr, nullptr));
                     if (uri.get()) {
                       g_app_info_launch_default_for_uri_async(uri.get(), nullptr, nullptr,
                                                               nullptr, nullptr);
                     }
                   }),
                   nullptr);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
}

Downloads::~Downloads() {
  g_action_map_remove_action(G_ACTION_MAP(application_), open_folder_action);
  for (auto& [id, running] : running_) {
    running->connections.clear();
    webkit_download_cancel(running->download.get());
    g_unlink(running->partial_path.c_str());
  }
}

gboolean Downloads::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  constexpr std::string_view blob = "blob:";
  // A file the service's page made itself (a download link to a blob: URL) is saved; it is
  // never shown in the window.
  if (target.substr(0, blob.size()) != blob ||
      !same_origin(target.substr(blob.size()), static_cast<Downloads*>(self)->service_url_)) {
    return FALSE;
  }
  webkit_policy_decision_download(decision);
  return TRUE;
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<Downloads*>(self)->start(download);
}

void Downloads::start(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // Every window's view shares the context; each window takes its own downloads.
  if (view && view != view_) return;
  if (!shows_service_page(view, service_url_)) {
    webkit_download_cancel(download);
    return;
  }
  auto running = std::make_unique<Running>();
  running->owner = this;
  running->id = next_id_++;
  running->download = GObjectPtr<WebKitDownload>::add_ref(download);
  Running* data = running.get();
  running->connections.emplace_back(download, "decide-destination",
                                    G_CALLBACK(on_decide_destination), data);
  running->connections.emplace_back(download, "failed", G_CALLBACK(on_failed), data);
  running->connections.emplace_back(download, "finished", G_CALLBACK(on_finished), data);
  running_.emplace(running->id, std::move(running));
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
  auto& running = *static_cast<Running*>(data);
  Downloads& owner = *running.owner;
  owner.folder_ = download_folder();
  g_mkdir_with_parents(owner.folder_.c_str(), 0700);
  running.name = safe_download_name(suggested ? suggested : "");
  running.partial_path =
      in_folder(owner.folder_, partial_download_name(running.name, g_random_int()));
  GCharPtr uri(g_filename_to_uri(running.partial_path.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  owner.notify(running, web_texts::download_started(), false);
  return TRUE;
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  running.failed = true;
  if (!running.name.empty()) {
    std::cerr << "download of " << running.name << " failed: "
              << (error ? error->message : "unknown error") << std::endl;
  }
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  // A connection closed early can end a download as if it were complete: a body shorter than
  // the response announced is a failure.
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  if (announced > 0 && webkit_download_get_received_data_length(download) != announced) {
    std::cerr << "download of " << running.name << " ended after "
              << webkit_download_get_received_data_length(download) << " of " << announced
              << " bytes" << std::endl;
    running.failed = true;
  }
  running.owner->finish(running);
}

void Downloads::finish(Running& running) {
  if (running.name.empty()) {
    // Ended before a destination was chosen: nothing was written.
  } else if (running.failed) {
    g_unlink(running.partial_path.c_str());
    notify(running, web_texts::download_failed(), true);
  } else if (auto saved = move_to_free_name(running.partial_path, folder_, running.name)) {
    running.name = *saved;
    notify(running, web_texts::download_finished(), true);
  } else {
    std::cerr << "cannot save the download " << running.name << " in " << folder_ << std::endl;
    g_unlink(running.partial_path.c_str());
    notify(running, web_texts::download_failed(), true);
  }
  // Dropped once the signal that called this has returned.
  release_when_idle(std::move(running_.extract(running.id).mapped()));
}

void Downloads::notify(const Running& running, const std::string& title, bool done) {
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
  g_notification_set_body(notification.get(), running.name.c_str());
  if (done) {
    const std::string action = std::string("app.") + open_folder_action;
    g_notification_set_default_action(notification.get(), action.c_str());
  }
  const std::string id = "download-" + std::to_string(running.id);
  g_application_send_notification(application_, id.c_str(), notification.get());
}

}  // namespace ruvo::gtk
