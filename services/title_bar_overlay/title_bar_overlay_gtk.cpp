/*
 * Draws three window buttons over the page in place of the window's title bar, and keeps one such
 * overlay per window. Registration puts a map from label to overlay on the application and adds a
 * hook that makes an OverlayPart for a window's frame. The part builds its overlay hidden, lists
 * it in the map and takes it out again on destruction. Calls by label go through the map to the
 * overlay, which swaps title bars and shows or hides its strip. Two handlers share the presses on
 * the strip: one takes the primary button, the other the secondary.
 */
#include "services/title_bar_overlay/title_bar_overlay_gtk.h"

#include <map>
#include <memory>
#include <string>

#include "base/translation.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/native_menus/title_area_menu.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/window_parts.h"
#include "services/title_bar_overlay/title_bar_overlay.h"
#include "services/title_bar_overlay/title_bar_overlay_script.h"

namespace ruvo::gtk {
namespace {

// Equals the 14px minimum size in strip_css, where the 7px radius turns the square into a circle;
// change them together.
constexpr int button_size = 14;
// Measured from one button's left edge to the next, so 20 - 14 leaves a gap of 6 pixels.
constexpr int button_spacing = 20;
// The menu control's corner: its middle level with the buttons', as far from the right edge as
// the first button is from the left.
constexpr int corner_margin_top = 2;
constexpr int corner_margin_end = 12;

constexpr const char* strip_css = R"css(
.ruvo-traffic-light {
  min-width: 14px; min-height: 14px; padding: 0; margin: 0; border: none; border-radius: 7px;
  box-shadow: none; background-image: none;
}
.ruvo-close { background-color: #ff5f57; }
.ruvo-minimize { background-color: #febc2e; }
.ruvo-maximize { background-color: #28c840; }
)css";

GtkCssProvider* strip_style() {
  // Built on first use and kept from then on, so the buttons of all windows share one provider.
  static const GObjectPtr<GtkCssProvider> provider = [] {
    auto created = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(created.get(), strip_css, -1, nullptr);
    return created;
  }();
  return provider.get();
}

void toggle_maximize(GtkWindow* window) {
  // Asks GTK for the state instead of keeping a flag, since the window manager can maximise the
  // window too.
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

// The button's handler lives as long as the window it acts on.
GObjectPtr<GtkWidget> traffic_light(const char* kind, const char* name, GCallback on_click,
                                    GtkWindow* window) {
  auto button = GObjectPtr<GtkWidget>::sink(gtk_button_new());
  gtk_widget_set_size_request(button.get(), button_size, button_size);
  // A tooltip is no name: screen readers read the accessible one.
  gtk_widget_set_tooltip_text(button.get(), name);
  atk_object_set_name(gtk_widget_get_accessible(button.get()), name);
  // Reached with the keyboard, yet a click leaves the focus in the page.
  gtk_widget_set_can_focus(button.get(), TRUE);
  gtk_widget_set_focus_on_click(button.get(), FALSE);
  GtkStyleContext* style = gtk_widget_get_style_context(button.get());
  // A provider added to a style context reaches that one widget and not its children, so each
  // button needs it added.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(strip_style()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(style, "ruvo-traffic-light");
  gtk_style_context_add_class(style, kind);
  // Swapped, so the window arrives as the first argument and gtk_window_close or
  // gtk_window_iconify can be the handler directly.
  g_signal_connect_object(button.get(), "clicked", on_click, window, G_CONNECT_SWAPPED);
  return button;
}

// A press on the strip moves the window; a double press maximises or restores it.
gboolean on_strip_press(GtkWidget*, GdkEventButton* event, gpointer window) {
  // Other buttons must pass: OverlayPart connects its secondary-button handler to the same signal
  // later, and TRUE here would end the emission before it.
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // GDK reports a double press as an event type of its own, besides the plain presses.
  if (event->type == GDK_2BUTTON_PRESS) {
    toggle_maximize(GTK_WINDOW(window));
    return TRUE;
  }
  if (event->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TitleBarOverlay::TitleBarOverlay(GtkWindow* window, GtkWidget* title_bar, GtkOverlay* overlay,
                                 WebKitUserContentManager* manager, GtkWidget* menu_control)
    : window_(GObjectPtr<GtkWindow>::add_ref(window)),
      title_bar_(GObjectPtr<GtkWidget>::add_ref(title_bar)),
      manager_(GObjectPtr<WebKitUserContentManager>::add_ref(manager)) {
  build_strip();
  gtk_overlay_add_overlay(overlay, strip_.get());
  if (menu_control) {
    // At the end of the title area, as a header bar's primary menu, level with the buttons.
    corner_ = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_widget_set_halign(corner_.get(), GTK_ALIGN_END);
    gtk_widget_set_valign(corner_.get(), GTK_ALIGN_START);
    gtk_widget_set_margin_top(corner_.get(), corner_margin_top);
    gtk_widget_set_margin_end(corner_.get(), corner_margin_end);
    gtk_container_add(GTK_CONTAINER(corner_.get()), menu_control);
    // Keeps a show_all on the window from revealing the corner; set_on decides when it shows.
    gtk_widget_set_no_show_all(corner_.get(), TRUE);
    gtk_overlay_add_overlay(overlay, corner_.get());
  }
}

void TitleBarOverlay::build_strip() {
  strip_ = GObjectPtr<GtkWidget>::sink(gtk_event_box_new());
  // Without a visible window the event box still catches presses but paints no background over the
  // page.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(strip_.get()), FALSE);
  gtk_widget_set_halign(strip_.get(), GTK_ALIGN_START);
  gtk_widget_set_valign(strip_.get(), GTK_ALIGN_START);
  gtk_widget_add_events(strip_.get(), GDK_BUTTON_PRESS_MASK);
  g_signal_connect_object(strip_.get(), "button-press-event", G_CALLBACK(on_strip_press),
                          window_.get(), GConnectFlags{});

  strip_buttons_ = GObjectPtr<GtkWidget>::sink(gtk_fixed_new());
  gtk_container_add(GTK_CONTAINER(strip_.get()), strip_buttons_.get());
  GtkFixed* buttons = GTK_FIXED(strip_buttons_.get());
  GtkWindow* window = window_.get();
  // The order matters: set_traffic_light_inset walks the children as they were put here, and
  // spreads them out from 0, 0.
  gtk_fixed_put(buttons,
                traffic_light("ruvo-close", tr("Close"), G_CALLBACK(gtk_window_close), window).get(),
                0, 0);
  gtk_fixed_put(buttons,
                traffic_light("ruvo-minimize", tr("Minimize"), G_CALLBACK(gtk_window_iconify),
                              window).get(),
                0, 0);
  gtk_fixed_put(buttons,
                traffic_light("ruvo-maximize", tr("Maximize"), G_CALLBACK(toggle_maximize),
                              window).get(),
                0, 0);
  // The contents are shown now and the strip is not, so a single gtk_widget_show in set_on reveals
  // them all.
  gtk_widget_show_all(strip_buttons_.get());
  gtk_widget_set_no_show_all(strip_.get(), TRUE);
}

void TitleBarOverlay::set_on(bool on) {
  // As on_ starts false, set_on(false) on a new overlay ends here, with the strip still hidden.
  if (on == on_) return;
  on_ = on;
  if (on) {
    if (!hidden_title_bar_) {
      hidden_title_bar_ = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
      gtk_widget_set_no_show_all(hidden_title_bar_.get(), TRUE);
    }
    // The window drops its reference to the bar it replaces; title_bar_ and hidden_title_bar_ keep
    // both bars alive for the next swap.
    gtk_window_set_titlebar(window_.get(), hidden_title_bar_.get());
    gtk_widget_show(strip_.get());
    if (corner_) gtk_widget_show(corner_.get());
    // Turning the overlay off leaves the script with the manager, so the flag prevents a second
    // copy. It is injected at document start: a page already loaded gets it on its next load.
    if (!script_added_) {
      script_added_ = true;
      // The constant views a string literal, so its text ends with a NUL.
      auto script = UserScriptPtr::adopt(webkit_user_script_new(
          scripts::title_bar_overlay.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(manager_.get(), script.get());
    }
  } else {
    gtk_window_set_titlebar(window_.get(), title_bar_.get());
    gtk_widget_hide(strip_.get());
    if (corner_) gtk_widget_hide(corner_.get());
  }
}

Result<> TitleBarOverlay::set_traffic_light_inset(double x, double y) {
  // Checked before anything moves, so a refused inset leaves the layout as it was. Zero is
  // allowed.
  if (x < 0 || y < 0) return failure("the traffic-light inset must not be negative");
  const int left = static_cast<int>(x);
  // The casts cut fractions off: x = 12, y = 9 gives left 12 and top 8, from 8.5.
  const int top = static_cast<int>(y / 2 + 4);
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(strip_buttons_.get()));
  int index = 0;
  for (GList* item = buttons; item; item = item->next, ++index) {
    // With left = 12 the close, minimise and maximise buttons land at 12, 32 and 52.
    gtk_fixed_move(GTK_FIXED(strip_buttons_.get()), GTK_WIDGET(item->data),
                   left + index * button_spacing, top);
  }
  // Frees the list alone; the widgets belong to the container.
  g_list_free(buttons);
  // Leaves the same room after the last button as before the first: left = 12 gives 24 + 40 + 14 =
  // 78, and the last button ends at 66. With y = 9 the height is 23.
  gtk_widget_set_size_request(strip_.get(), 2 * left + 2 * button_spacing + button_size,
                              button_size + static_cast<int>(y));
  return success();
}

namespace {

// The overlay of every window, by the window's label, while the window lasts.
class GtkTitleBarOverlays final : public TitleBarOverlays {
 public:
  Result<> set_on(const std::string& window_label, bool on) override {
    auto* overlay = find(window_label);
    if (!overlay) return failure("window " + window_label + " was destroyed");
    overlay->set_on(on);
    return success();
  }
  Result<> set_traffic_light_inset(const std::string& window_label, double x, double y) override {
    auto* overlay = find(window_label);
    if (!overlay) return failure("window " + window_label + " was destroyed");
    return overlay->set_traffic_light_inset(x, y);
  }

  // Borrowed pointers into the OverlayPart objects, which add and erase their own entries.
  std::map<std::string, TitleBarOverlay*, std::less<>> overlays;

 private:
  TitleBarOverlay* find(const std::string& window_label) const {
    const auto found = overlays.find(window_label);
    return found == overlays.end() ? nullptr : found->second;
  }
};

class OverlayPart final : public WindowPart {
 public:
  OverlayPart(GtkApp& app, const FrameSite& site, std::shared_ptr<GtkTitleBarOverlays> overlays)
      : app_(app),
        label_(site.window.label()),
        overlays_(std::move(overlays)),
        overlay_(site.native, site.title_bar, site.overlay, site.content,
                 app.title_area_menu().new_control()),
        title_area_press_(overlay_.strip(), "button-press-event", G_CALLBACK(on_title_area_press),
                          this) {
    // The map points at a member, so the part must stay at one address while it is listed.
    overlays_->overlays[label_] = &overlay_;
  }
  // Runs before the members are destroyed, so no lookup can find an overlay that is half gone.
  ~OverlayPart() override { overlays_->overlays.erase(label_); }

 private:
  static gboolean on_title_area_press(GtkWidget* area, GdkEvent* event, gpointer self) {
    if (event->type != GDK_BUTTON_PRESS || event->button.button != GDK_BUTTON_SECONDARY) {
      return GDK_EVENT_PROPAGATE;
    }
    static_cast<OverlayPart*>(self)->app_.title_area_menu().popup_at_pointer(area, event);
    return GDK_EVENT_STOP;
  }

  GtkApp& app_;
  std::string label_;
  // Shared with the application and the frame hook, so the map is still there when the destructor
  // erases from it.
  std::shared_ptr<GtkTitleBarOverlays> overlays_;
  TitleBarOverlay overlay_;
  // Declared after overlay_, whose strip it needs; it is therefore also destroyed first, before
  // the strip's reference goes.
  SignalConnection title_area_press_;
};

}  // namespace

void add_title_bar_overlay_service(GtkApp& app, CommandDispatch& dispatch,
                                   const nlohmann::json&) {
  auto overlays = std::make_shared<GtkTitleBarOverlays>();
  // Registered under the base type, because set_title_bar_overlay and set_traffic_light_inset ask
  // the application for exactly that type.
  app.manage<TitleBarOverlays>(overlays);
  app.window_hooks().frame_parts.push_back([&app, overlays](const FrameSite& site, Placement&) {
    return std::make_unique<OverlayPart>(app, site, overlays);
  });
  add_title_bar_overlay_commands(dispatch);
}

}  // namespace ruvo::gtk
