/*
 * Brings the page back after its web process ends. Load and address signals keep committed_ at the
 * page the person is on; when the process ends, that address helps choose what to load, and the
 * crash counter decides whether to load it at once or to show a message first. Both ways end in
 * reload(), which reads the address from reload_url_.
 */
#include "web_features/web_process_recovery.h"

#include "web_features/web_texts.h"

#include <gtk/gtk.h>

#include <iostream>

namespace ruvo::gtk {

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view, std::string start_url)
    : view_(view), target_(std::move(start_url)) {
  terminated_ = SignalConnection(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
  load_changed_ = SignalConnection(view, "load-changed", G_CALLBACK(on_load_changed), this);
  uri_changed_ = SignalConnection(view, "notify::uri", G_CALLBACK(on_uri), this);
}

WebProcessRecovery::~WebProcessRecovery() = default;

void WebProcessRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  auto* recovery = static_cast<WebProcessRecovery*>(self);
  // The program itself never ends the web process; should it, it means to.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::cerr << "the web process ended ("
            << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") << ")"
            << std::endl;
  const auto now = std::chrono::steady_clock::now();
  const auto action = recovery->counter_.record(now);
  // Chosen before the branch because the message's button also loads it, possibly much later. The
  // counter and the target are given the same moment.
  recovery->reload_url_ = recovery->target_.choose(now, recovery->committed_);
  if (action == CrashLoopCounter::Action::reload) {
    recovery->reload();
  } else {
    recovery->show_message();
  }
}

void WebProcessRecovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                         gpointer self) {
  auto* recovery = static_cast<WebProcessRecovery*>(self);
  if (event == WEBKIT_LOAD_STARTED) recovery->provisional_ = true;
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  // A finished load also clears the flag, which covers one that failed before committing. The flag
  // must be down before on_uri runs, or the new address would be ignored.
  recovery->provisional_ = false;
  // The address may have changed while the load was provisional, when on_uri skipped it, so it is
  // picked up now.
  if (event == WEBKIT_LOAD_COMMITTED) on_uri(view, nullptr, self);
}

// Also follows the page's own moves within its document (history.pushState).
void WebProcessRecovery::on_uri(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* recovery = static_cast<WebProcessRecovery*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  // An address that is still loading is not taken, so a crash at that point brings back the page
  // before it.
  if (!recovery->provisional_ && uri) recovery->committed_ = uri;
}

void WebProcessRecovery::reload() {
  webkit_web_view_load_uri(view_, reload_url_.c_str());
}

void WebProcessRecovery::show_message() {
  // One message at a time: if the process ends again while it is open, just reload_url_ is
  // renewed, and the button uses the new value.
  if (message_) return;
  message_.reset(gtk_message_dialog_new(window_of(GTK_WIDGET(view_)),
                                    GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                    GTK_BUTTONS_NONE, "%s", web_texts::crash_message_text()));
  GtkWidget* message = message_.widget();
  gtk_window_set_title(GTK_WINDOW(message), web_texts::crash_message_title());
  gtk_dialog_add_button(GTK_DIALOG(message), web_texts::crash_retry_label(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(message), GTK_RESPONSE_ACCEPT);
  g_signal_connect(message, "response", G_CALLBACK(on_response), this);
  gtk_widget_show(message);
}

void WebProcessRecovery::on_response(GtkDialog* dialog, int response, gpointer self) {
  auto* recovery = static_cast<WebProcessRecovery*>(self);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Closing the message without the button loads nothing.
  if (response == GTK_RESPONSE_ACCEPT) recovery->reload();
}

}  // namespace ruvo::gtk
