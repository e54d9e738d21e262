/*
 * Passes page notifications on to the desktop and brings clicks and closings back. WebKit's
 * numeric id ties the two sides together: it names the desktop notification, travels as the target
 * of the click action and is the key of shown_. A click comes in through the application's action,
 * is looked up in shown_ and is reported to WebKit; a "closed" signal withdraws the desktop
 * notification and drops the entry.
 */
#include "web_features/page_notifications.h"

#include "platform/gtk/main_loop.h"
#include "web_features/service_page.h"

namespace ruvo::gtk {
namespace {

constexpr const char* clicked_action = "page-notification-clicked";

// Sending and withdrawing must arrive at the same text, such as "page-7" for 7. Sending again
// under a text already in use replaces the earlier desktop notification.
std::string notification_id(std::uint64_t id) { return "page-" + std::to_string(id); }

}  // namespace

PageNotifications::PageNotifications(GApplication* application, WebKitWebView* view,
                                     std::string service_url)
    : application_(application), view_(view), service_url_(std::move(service_url)) {
  initialize_ = SignalConnection(webkit_web_view_get_context(view),
                                 "initialize-notification-permissions",
                                 G_CALLBACK(on_initialize_permissions), this);
  show_ = SignalConnection(view, "show-notification", G_CALLBACK(on_show), this);
  // The action only ever brings this window forward for a notification still shown, whoever
  // on the bus activates it.
  auto action = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(clicked_action, G_VARIANT_TYPE_UINT64));
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_clicked), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
}

PageNotifications::~PageNotifications() {
  // The action goes first, as its handler holds a bare pointer to this object. The notifications
  // still on the desktop are then withdrawn, since a click on them would no longer find the
  // action.
  g_action_map_remove_action(G_ACTION_MAP(application_), clicked_action);
  for (const auto& [id, shown] : shown_) {
    g_application_withdraw_notification(application_, notification_id(id).c_str());
  }
}

void PageNotifications::on_initialize_permissions(WebKitWebContext* context, gpointer self) {
  auto* notifications = static_cast<PageNotifications*>(self);
  WebKitSecurityOrigin* service =
      webkit_security_origin_new_for_uri(notifications->service_url_.c_str());
  // The list does not own the origin: g_list_free releases only the node, and the origin's
  // reference is given up separately once WebKit has been handed the list.
  GList* allowed = g_list_append(nullptr, service);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(service);
}

// Both exits return TRUE, which tells WebKit the notification is dealt with, so it does not show
// one itself even for a page that is turned away.
gboolean PageNotifications::on_show(WebKitWebView* view, WebKitNotification* notification,
                                    gpointer self) {
  auto* notifications = static_cast<PageNotifications*>(self);
  // WebKit asks only for allowed origins; the page's address is checked again all the same.
  if (!shows_service_page(view, notifications->service_url_)) return TRUE;

  const std::uint64_t id = webkit_notification_get_id(notification);
  auto desktop = GObjectPtr<GNotification>::adopt(
      g_notification_new(webkit_notification_get_title(notification)));
  if (const char* body = webkit_notification_get_body(notification); body && *body) {
    g_notification_set_body(desktop.get(), body);
  }
  // Actions in the application's map are addressed with the "app." prefix. The target must be a
  // uint64, the parameter type the action was created with.
  const std::string action = std::string("app.") + clicked_action;
  g_notification_set_default_action_and_target_value(desktop.get(), action.c_str(),
                                                     g_variant_new_uint64(id));
  g_application_send_notification(notifications->application_, notification_id(id).c_str(),
                                  desktop.get());
  Shown& shown = notifications->shown_[id];
  // The reference keeps the notification alive after this signal returns, so that a later click
  // can still be reported to it.
  shown.notification = GObjectPtr<WebKitNotification>::add_ref(notification);
  shown.closed = SignalConnection(notification, "closed", G_CALLBACK(on_closed), self);
  return TRUE;
}

void PageNotifications::on_closed(WebKitNotification* notification, gpointer self) {
  static_cast<PageNotifications*>(self)->withdraw(webkit_notification_get_id(notification));
}

void PageNotifications::on_clicked(GSimpleAction*, GVariant* id, gpointer self) {
  static_cast<PageNotifications*>(self)->clicked(g_variant_get_uint64(id));
}

void PageNotifications::clicked(std::uint64_t id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  // A reference of its own keeps the notification valid through the call below, even if the click
  // closes it and withdraw() removes the entry.
  GObjectPtr<WebKitNotification> notification = found->second.notification;
  if (GtkWindow* window = window_of(GTK_WIDGET(view_))) gtk_window_present(window);
  webkit_notification_clicked(notification.get());
}

void PageNotifications::withdraw(std::uint64_t id) {
  g_application_withdraw_notification(application_, notification_id(id).c_str());
  // Dropped after the "closed" signal that led here has returned.
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  // Destroying the entry on the spot could drop the connection and the reference while the signal
  // is still being emitted, so both move to the heap first.
  auto ended = std::make_unique<Shown>(std::move(found->second));
  shown_.erase(found);
  release_when_idle(std::move(ended));
}

}  // namespace ruvo::gtk
