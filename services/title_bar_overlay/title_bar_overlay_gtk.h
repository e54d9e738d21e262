// The title-bar overlay of one window: with it on, the page fills the window and the close,
// minimise and maximise buttons sit over its top left corner in a small strip that also moves
// the window.
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class GtkApp;

class TitleBarOverlay {
 public:
  // Puts the strip, hidden, over the view in `overlay`. `title_bar` is the window's own title
  // bar, shown while the overlay is off; null for a window without decorations. `menu_control`,
  // if any, takes the top right corner while the overlay is on.
  TitleBarOverlay(GtkWindow* window, GtkWidget* title_bar, GtkOverlay* overlay,
                  WebKitUserContentManager* manager, GtkWidget* menu_control = nullptr);
  TitleBarOverlay(const TitleBarOverlay&) = delete;
  TitleBarOverlay& operator=(const TitleBarOverlay&) = delete;

  void set_on(bool on);
  // The strip that holds the buttons, the window's own title area while the overlay is on.
  GtkWidget* strip() const { return strip_.get(); }
  // Places the buttons at x, x + 20, x + 40, their top edges y / 2 + 4 below the window's
  // top edge, in a strip of button height + y.
  Result<> set_traffic_light_inset(double x, double y);

 private:
  void build_strip();

  GObjectPtr<GtkWindow> window_;
  GObjectPtr<GtkWidget> title_bar_;
  GObjectPtr<WebKitUserContentManager> manager_;
  GObjectPtr<GtkWidget> strip_;
  GObjectPtr<GtkWidget> strip_buttons_;
  GObjectPtr<GtkWidget> corner_;
  // A title-bar widget that is never shown keeps the window's own frame without a bar.
  GObjectPtr<GtkWidget> hidden_title_bar_;
  bool on_ = false;
  bool script_added_ = false;
};

// Gives every window of `app` an overlay, off until the shell or a page turns it on, which a
// right click on its strip opens the title area's menu on; and registers the page command.
void add_title_bar_overlay_service(GtkApp& app, CommandDispatch& dispatch,
                                   const nlohmann::json& settings);

}  // namespace ruvo::gtk
