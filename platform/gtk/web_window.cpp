#include "platform/gtk/web_window.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/startup_trace.h"
#include "platform/gtk/dev_tls_trust.h"
#include "platform/gtk/engine_settings.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/native_menus/title_area_menu.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/spell_checking.h"
#include "platform/gtk/website_data.h"

namespace ruvo::gtk {

// The native window, its view and the parts bound to them. Members are destroyed in reverse
// order: the handlers and parts first, then the view, and the window last, by its owner.
struct WebWindow::Native {
  TopLevelPtr window;
  GObjectPtr<WebKitUserContentManager> content_manager;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitWebView> view;
  // The view with the parts' bars below it.
  GObjectPtr<GtkWidget> column;
  GObjectPtr<GtkWidget> bars_below;
  std::optional<PageBridge> bridge;
  std::optional<DevTlsTrust> tls_trust;
  std::vector<std::unique_ptr<WindowPart>> parts;
  // A window whose saved state is visible is shown from the main loop; one destroyed before
  // then is never shown.
  guint show_when_built = 0;
  // The window's own handlers, on the window and the view.
  std::vector<SignalConnection> connections;
  // The view's last button press and when it came (monotonic microseconds).
  GdkEventPtr last_press;
  gint64 last_press_at = 0;

  ~Native() {
    if (show_when_built) g_source_remove(show_when_built);
  }
};

WebWindow::WebWindow(GtkApp& app, WindowSettings settings)
    : app_(app), settings_(std::move(settings)) {}

WebWindow::~WebWindow() = default;

void WebWindow::build() {
  native_ = std::make_unique<Native>();
  build_view(*native_);
  build_window(*native_);
}

void WebWindow::build_view(Native& native) {
  native.content_manager =
      GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = native.content_manager.get();
  native.context = app_web_context(app_.config().identifier);
  {
    StartupStep step("view");
    native.view = GObjectPtr<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "web-context",
                     native.context.get(), nullptr)));
  }
  WebKitWebView* view = native.view.get();
  apply_engine_settings(view);
  enable_spell_checking_on_first_key(view);
  {
    StartupStep step("bridge");
    native.bridge.emplace(app_, label(), manager, view);
  }
  {
    StartupStep step("page scripts");
    for (const WindowSettings::Script& script : settings_.scripts) {
      if (script.source.empty()) continue;
      auto user_script = UserScriptPtr::adopt(webkit_user_script_new(
          script.source.c_str(),
          script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                 : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(manager, user_script.get());
    }
    for (const std::string& source : app_.window_hooks().page_scripts) {
      auto user_script = UserScriptPtr::adopt(webkit_user_script_new(
          source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(manager, user_script.get());
    }
  }
  native.tls_trust.emplace(app_.extra_trusted_ca(), view);
  build_column(native);
  // Before the navigation rule: a part may decide a navigation first (a download of a blob: URL).
  const ViewSite site{*this, view, manager, GTK_BOX(native.bars_below.get())};
  for (const ViewPartMaker& make : app_.window_hooks().view_parts) {
    if (auto part = make(site)) native.parts.push_back(std::move(part));
  }
  native.connections.emplace_back(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  native.connections.emplace_back(view, "create", G_CALLBACK(on_create), this);
  // The page is asked for as soon as the view can take it: the web process starts and the
  // request goes out while the window around the view, the tray and the menu are built.
  // Scripts added to the view later in the same turn of the main loop (the title-bar
  // overlay's) still reach the first document: the web process takes the view's messages in
  // the order they were sent, and the document cannot begin before the network's answer.
  // A development build asks once its local service's certificate is allowed.
  StartupStep step("load request");
  native.tls_trust->load(settings_.url.text);
}

void WebWindow::build_column(Native& native) {
  native.column = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  native.bars_below = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkBox* column = GTK_BOX(native.column.get());
  gtk_box_pack_start(column, GTK_WIDGET(native.view.get()), TRUE, TRUE, 0);
  gtk_box_pack_start(column, native.bars_below.get(), FALSE, FALSE, 0);
  gtk_widget_show(GTK_WIDGET(native.view.get()));
  gtk_widget_show(native.bars_below.get());
  gtk_widget_show(native.column.get());
}

gboolean WebWindow::show_built_window(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->native_->show_when_built = 0;
  gtk_widget_show(window->native_->window.widget());
  return G_SOURCE_REMOVE;
}

void WebWindow::build_window(Native& native) {
  native.window.reset(gtk_application_window_new(app_.application()));
  GtkWindow* window = native.window.window();
  gtk_window_set_title(window, settings_.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(settings_.width),
                              static_cast<int>(settings_.height));
  gtk_window_set_decorated(window, settings_.decorations);

  // The title bar is drawn by the program, so its look does not depend on a window manager.
  GObjectPtr<GtkWidget> title_bar;
  if (settings_.decorations) {
    title_bar = GObjectPtr<GtkWidget>::sink(gtk_header_bar_new());
    gtk_header_bar_set_title(GTK_HEADER_BAR(title_bar.get()), settings_.title.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(title_bar.get()), TRUE);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(title_bar.get()), app_.title_area_menu().new_control());
    gtk_widget_show(title_bar.get());
    gtk_window_set_titlebar(window, title_bar.get());
  }

  auto overlay = GObjectPtr<GtkWidget>::sink(gtk_overlay_new());
  GtkWidget* view = GTK_WIDGET(native.view.get());
  gtk_container_add(GTK_CONTAINER(overlay.get()), native.column.get());
  gtk_container_add(GTK_CONTAINER(window), overlay.get());
  gtk_widget_show(overlay.get());

  native.connections.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
  native.connections.emplace_back(window, "destroy", G_CALLBACK(on_destroy), this);
  native.connections.emplace_back(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
  native.connections.emplace_back(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
  native.connections.emplace_back(view, "button-press-event", G_CALLBACK(on_view_press), this);
  Placement placement;
  const FrameSite site{*this, window, title_bar.get(), GTK_OVERLAY(overlay.get()),
                       native.content_manager.get()};
  for (const FramePartMaker& make : app_.window_hooks().frame_parts) {
    if (auto part = make(site, placement)) native.parts.push_back(std::move(part));
  }
  if (settings_.center && !placement.positioned) place(window);
  // The page takes the keys from the start: the title area's buttons, which the keyboard can
  // reach too, would otherwise be first in the window's focus chain.
  gtk_window_set_focus(window, view);
  // A window shown now could no longer change its title bar without being mapped again, so
  // a part's decision to show it takes effect once the code that built it is done with it.
  if (placement.shown) {
    if (*placement.shown) {
      native.show_when_built = g_idle_add_full(G_PRIORITY_HIGH, show_built_window, this, nullptr);
    }
  } else if (settings_.visible) {
    gtk_widget_show(GTK_WIDGET(window));
  }
}

// Centres the inner area on the primary monitor's work area, computed in physical pixels.
void WebWindow::place(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // The size the window is built with, which saved geometry may have changed.
  int inner_width = 0, inner_height = 0;
  gtk_window_get_default_size(window, &inner_width, &inner_height);
  const long width = static_cast<long>(inner_width) * scale;
  const long height = static_cast<long>(inner_height) * scale;
  const long left = static_cast<long>(area.x) * scale + (static_cast<long>(area.width) * scale - width) / 2;
  const long top = static_cast<long>(area.y) * scale + (static_cast<long>(area.height) * scale - height) / 2;
  gtk_window_move(window, static_cast<int>(left / scale),
                  static_cast<int>(top / scale));
}

template <typename Act>
Result<> WebWindow::with_native(Act act) {
  if (!native_) return failure("window " + label() + " was destroyed");
  act(native_->window.window());
  return success();
}

Result<> WebWindow::show() {
  return with_native([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}

Result<> WebWindow::hide() {
  return with_native([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}

Result<> WebWindow::minimize() { return with_native(gtk_window_iconify); }

Result<> WebWindow::unminimize() { return with_native(gtk_window_deiconify); }

Result<> WebWindow::set_focus() { return with_native(gtk_window_present); }

App& WebWindow::app() { return app_; }

bool WebWindow::is_visible() const {
  return native_ && gtk_widget_get_visible(native_->window.widget());
}

GtkWindow* WebWindow::native_window() const {
  return native_ ? native_->window.window() : nullptr;
}

WebKitWebView* WebWindow::native_view() const { return native_ ? native_->view.get() : nullptr; }

void WebWindow::run_in_bridge_world(const std::string& source) {
  if (native_) native_->bridge->run_in_bridge_world(source);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WindowEvent event(WindowEventKind::close_requested);
  window->app_.deliver_window_event(*window, event);
  return event.close_prevented() ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // GTK destroys the view and the rest of the window after this; the parts bound to them go
  // first, so nothing of them is used once the window is gone.
  window->native_.reset();
  WindowEvent event(WindowEventKind::destroyed);
  window->app_.deliver_window_event(*window, event);
}

gboolean WebWindow::on_view_press(GtkWidget*, GdkEvent* event, gpointer self) {
  Native& native = *static_cast<WebWindow*>(self)->native_;
  native.last_press.reset(gdk_event_copy(event));
  native.last_press_at = g_get_monotonic_time();
  return GDK_EVENT_PROPAGATE;
}

const GdkEvent* WebWindow::recent_press() const {
  constexpr gint64 recent = G_USEC_PER_SEC;
  if (!native_ || !native_->last_press) return nullptr;
  if (g_get_monotonic_time() - native_->last_press_at > recent) return nullptr;
  return native_->last_press.get();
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

}  // namespace ruvo::gtk
