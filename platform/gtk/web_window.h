// A GtkWindow holding one WebKitWebView, the page bridge and the title-bar overlay.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/url.h"
#include "platform/window.h"
#include "platform/window_builder.h"

namespace ruvo::gtk {

class GtkApp;

// The script world that holds the shell-facing half of the bridge.
inline constexpr const char* bridge_world = "ruvo-bridge";

class WebWindow final : public Window {
 public:
  WebWindow(GtkApp& app, WindowSettings settings);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Creates the widgets, places the window and starts loading its URL.
  void build();

  const std::string& label() const override { return settings_.label; }
  Result<> show() override;
  Result<> hide() override;
  Result<> unminimize() override;
  Result<> set_focus() override;
  Result<> set_title_bar_overlay(bool on) override;
  Result<> set_traffic_light_inset(double x, double y) override;

  WebKitWebView* webview() const { return webview_; }
  bool is_visible() const { return !destroyed_ && gtk_widget_get_visible(window_); }
  // Runs `source` in the bridge's script world of the top frame.
  void run_in_bridge_world(const std::string& source);

 private:
  void install_scripts();
  void connect_webview_signals();
  void connect_window_signals();
  void place();
  void build_overlay_strip();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(WebKitWebView* webview, GParamSpec*, gpointer self);
  static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static gboolean on_call(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_strip_press(GtkWidget*, GdkEventButton* event, gpointer self);

  GtkApp& app_;
  WindowSettings settings_;
  GtkWidget* window_ = nullptr;  // destroyed with this object
  WebKitWebView* webview_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<GtkWidget> header_bar_;
  GObjectPtr<GtkWidget> hidden_title_bar_;
  GtkWidget* strip_ = nullptr;  // owned by the window's overlay
  GtkWidget* strip_buttons_ = nullptr;
  std::string committed_uri_;
  bool overlay_on_ = false;
  bool overlay_script_added_ = false;
  bool destroyed_ = false;
};

}  // namespace ruvo::gtk
