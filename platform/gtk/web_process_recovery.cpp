/*
 * Brings the page back after its web process ends unexpectedly. Each such end is recorded in a
 * counter, which chooses between loading the start address at once and showing a dialog that waits
 * for the user to retry. `message_` is set while that dialog exists, so there is at most one.
 */
#include "platform/gtk/web_process_recovery.h"

#include <gtk/gtk.h>

#include <iostream>

namespace ruvo::gtk {

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view, std::string start_url)
    : view_(view), start_url_(std::move(start_url)) {
  terminated_ = SignalConnection(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

WebProcessRecovery::~WebProcessRecovery() {
  // The dialog's handlers hold this object, so it must not outlive it; its destroy handler also
  // clears `message_`.
  if (message_) gtk_widget_destroy(message_);
}

void WebProcessRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  auto* recovery = static_cast<WebProcessRecovery*>(self);
  // The program itself never ends the web process; should it, it means to.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::cerr << "the web process ended ("
            << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") << ")"
            << std::endl;
  // The steady clock keeps changes of the system time from distorting the intervals between ends.
  const auto action = recovery->counter_.record(std::chrono::steady_clock::now());
  if (action == CrashLoopCounter::Action::reload) {
    recovery->reload();
  } else {
    recovery->show_message();
  }
}

void WebProcessRecovery::reload() {
  // Loads the start address, not the page that was open when the process ended.
  webkit_web_view_load_uri(view_, start_url_.c_str());
}

void WebProcessRecovery::show_message() {
  if (message_) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  // A view outside a window returns itself or another plain widget as its toplevel, so the type is
  // checked before it becomes the parent.
  message_ = gtk_message_dialog_new(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                    GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                    GTK_BUTTONS_NONE, "%s", crash_message_text);
  gtk_window_set_title(GTK_WINDOW(message_), crash_message_title);
  gtk_dialog_add_button(GTK_DIALOG(message_), crash_retry_label, GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(message_), GTK_RESPONSE_ACCEPT);
  g_signal_connect(message_, "response", G_CALLBACK(on_response), this);
  // The dialog can also go with its parent, without a response, so the pointer is cleared here.
  g_signal_connect(message_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<WebProcessRecovery*>(self)->message_ = nullptr;
                   }),
                   this);
  gtk_widget_show(message_);
}

void WebProcessRecovery::on_response(GtkDialog* dialog, int response, gpointer self) {
  auto* recovery = static_cast<WebProcessRecovery*>(self);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Closing the dialog in another way leaves the page as it is.
  if (response == GTK_RESPONSE_ACCEPT) recovery->reload();
}

}  // namespace ruvo::gtk
