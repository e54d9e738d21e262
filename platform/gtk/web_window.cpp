#include "platform/gtk/web_window.h"

#include "platform/gtk/compat.h"
#include "platform/gtk/gtk_app.h"

namespace ruvo::gtk {

WebWindow::WebWindow(GtkApp& app, WindowSettings settings)
    : app_(app), settings_(std::move(settings)) {}

WebWindow::~WebWindow() {
  if (window_ && !destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(webview_, this);
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    gtk_widget_destroy(window_);
  }
}

void WebWindow::build() {
  content_manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  install_scripts();

  webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                          content_manager_.get(), nullptr));
  // The page loads first: the web process starts and the request goes out while the window
  // around the view is put together, which the load needs none of.
  connect_webview_signals();
  webkit_web_view_load_uri(webview_, settings_.url.text.c_str());

  window_ = gtk_application_window_new(app_.application());
  gtk_window_set_title(GTK_WINDOW(window_), settings_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(settings_.width),
                              static_cast<int>(settings_.height));
  gtk_window_set_decorated(GTK_WINDOW(window_), settings_.decorations);

  // The title bar is drawn by the program, so its look does not depend on a window manager.
  header_bar_ = GObjectPtr<GtkWidget>::sink(gtk_header_bar_new());
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar_.get()), settings_.title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar_.get()), TRUE);
  gtk_widget_show(header_bar_.get());
  if (settings_.decorations) gtk_window_set_titlebar(GTK_WINDOW(window_), header_bar_.get());

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(webview_));
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  build_overlay_strip();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), strip_);
  gtk_widget_show(GTK_WIDGET(webview_));
  gtk_widget_show(overlay);

  connect_window_signals();
  if (settings_.center) place();
  if (settings_.visible) gtk_widget_show(window_);
}

void WebWindow::connect_window_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

void WebWindow::connect_webview_signals() {
  g_signal_connect(webview_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(webview_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(webview_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(webview_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
}

// Centres the inner area on the primary monitor's work area, computed in physical pixels.
void WebWindow::place() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const long width = static_cast<long>(settings_.width * scale);
  const long height = static_cast<long>(settings_.height * scale);
  const long left = static_cast<long>(area.x) * scale + (static_cast<long>(area.width) * scale - width) / 2;
  const long top = static_cast<long>(area.y) * scale + (static_cast<long>(area.height) * scale - height) / 2;
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(left / scale),
                  static_cast<int>(top / scale));
}

Result<> WebWindow::show() {
  if (destroyed_) return failure("window " + label() + " was destroyed");
  gtk_widget_show(window_);
  return success();
}

Result<> WebWindow::hide() {
  if (destroyed_) return failure("window " + label() + " was destroyed");
  gtk_widget_hide(window_);
  return success();
}

Result<> WebWindow::unminimize() {
  if (destroyed_) return failure("window " + label() + " was destroyed");
  gtk_window_deiconify(GTK_WINDOW(window_));
  return success();
}

Result<> WebWindow::set_focus() {
  if (destroyed_) return failure("window " + label() + " was destroyed");
  gtk_window_present(GTK_WINDOW(window_));
  return success();
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WindowEvent event(WindowEventKind::close_requested);
  window->app_.deliver_window_event(*window, event);
  return event.close_prevented() ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->destroyed_ = true;
  WindowEvent event(WindowEventKind::destroyed);
  window->app_.deliver_window_event(*window, event);
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WindowEvent event(WindowEventKind::focused);
  window->app_.deliver_window_event(*window, event);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WindowEvent event(WindowEventKind::unfocused);
  window->app_.deliver_window_event(*window, event);
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Never a second window: the platform's new-window handler gets the address instead.
    webkit_policy_decision_ignore(decision);
    if (!target.empty() && window->settings_.on_new_window) window->settings_.on_new_window(target);
    return TRUE;
  }
  const bool allowed =
      !window->settings_.on_navigation || window->settings_.on_navigation(target);
  if (allowed) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (!target.empty() && target != "about:blank" && window->settings_.on_new_window) {
    window->settings_.on_new_window(target);
  }
  return nullptr;
}

void WebWindow::on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<WebWindow*>(self);
  // The committed document is the one whose scripts can call from now on; the view's URI
  // already names a provisional load before that.
  const char* uri = webkit_web_view_get_uri(webview);
  window->committed_uri_ = uri ? uri : "";
  window->app_.page_replaced(window->label());
}

void WebWindow::on_uri_changed(WebKitWebView* webview, GParamSpec*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const char* uri = webkit_web_view_get_uri(webview);
  if (!uri) return;
  // Within the committed document (history changes, fragments) the origin stays; a change of
  // origin is a provisional load, which counts only once committed.
  auto next = parse_url(uri);
  auto current = parse_url(window->committed_uri_);
  if (!next || !current) return;
  if (next->scheme == current->scheme && next->host == current->host &&
      next->effective_port() == current->effective_port() && next->has_authority &&
      current->has_authority) {
    window->committed_uri_ = uri;
  }
}

}  // namespace ruvo::gtk
