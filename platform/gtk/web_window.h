// A GtkWindow holding one WebKitWebView, with the page bridge, the development TLS trust and
// the program's window parts (window_parts.h) as parts it owns.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "bridge/resource_table.h"
#include "platform/window.h"
#include "platform/window_builder.h"

namespace ruvo::gtk {

class GtkApp;

class WebWindow final : public Window {
 public:
  WebWindow(GtkApp& app, WindowSettings settings);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Creates the widgets, places the window and starts loading its URL.
  void build();

  const std::string& label() const override { return settings_.label; }
  App& app() override;
  Result<> show() override;
  Result<> hide() override;
  Result<> minimize() override;
  Result<> unminimize() override;
  Result<> set_focus() override;

  bool is_visible() const;
  const WindowSettings& settings() const { return settings_; }
  // The native window and view; null once GTK has destroyed the window.
  GtkWindow* native_window() const;
  WebKitWebView* native_view() const;
  // Runs `source` in the bridge's script world of the top frame.
  void run_in_bridge_world(const std::string& source);
  // The native objects its pages made; emptied whenever the document goes away.
  ResourceTable& resources() { return resources_; }
  // The press of a click on the view made within the last second, if any: a menu that the
  // page opens in answer to it takes it as its trigger, so that the click's own release
  // neither closes the menu nor chooses in it.
  const GdkEvent* recent_press() const;

 private:
  struct Native;

  void build_view(Native& native);
  void build_column(Native& native);
  void build_window(Native& native);
  void place(GtkWindow* window);
  static gboolean show_built_window(gpointer self);
  // Runs `act` on the native GtkWindow, or fails once GTK has destroyed it.
  template <typename Act>
  Result<> with_native(Act act);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_view_press(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

  GtkApp& app_;
  WindowSettings settings_;
  // From build() until GTK destroys the window.
  std::unique_ptr<Native> native_;
  // Last, so that the pages' objects (popups on the view among them) go before the widgets.
  ResourceTable resources_;
};

}  // namespace ruvo::gtk
