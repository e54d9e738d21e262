// The title-bar overlay: with it on, the page fills the window and the close, minimise and
// maximise buttons sit over its top left corner in a small strip that also moves the window.
#include "platform/gtk/bridge_scripts.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {
namespace {

// The size has to agree with the 14px in `strip_css`. The spacing runs from one left edge to the
// next, so the gap between two buttons is 20 - 14 = 6.
constexpr int button_size = 14;
constexpr int button_spacing = 20;

// A radius of 7px, half the side, makes each button a circle. The theme's shadow and background
// image are cleared because they would be drawn along with the plain colour.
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
  // Parsed once and never released; the buttons of all windows share it.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* created = gtk_css_provider_new();
    gtk_css_provider_load_from_data(created, strip_css, -1, nullptr);
    return created;
  }();
  return provider;
}

// Makes one round button; `kind` is the CSS class that gives its colour.
GtkWidget* traffic_light(const char* kind, const char* tooltip, GCallback on_click,
                         GtkWidget* window) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_size_request(button, button_size, button_size);
  gtk_widget_set_tooltip_text(button, tooltip);
  // Keyboard focus skips the button.
  gtk_widget_set_can_focus(button, FALSE);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  // A provider added to a style context affects that widget alone, not its children or siblings,
  // so each button gets it separately.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(strip_style()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(style, "ruvo-traffic-light");
  gtk_style_context_add_class(style, kind);
  // The swapped form passes `window` as the first argument, which lets gtk_window_close and
  // gtk_window_iconify serve as handlers directly.
  g_signal_connect_swapped(button, "clicked", on_click, window);
  return button;
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

}  // namespace

// Builds the strip hidden, with the buttons piled at 0, 0; set_traffic_light_inset spreads them
// out and set_title_bar_overlay shows the strip.
void WebWindow::build_overlay_strip() {
  strip_ = gtk_event_box_new();
  // The box takes input but paints nothing, so the page stays visible between the buttons.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(strip_), FALSE);
  gtk_widget_set_halign(strip_, GTK_ALIGN_START);
  gtk_widget_set_valign(strip_, GTK_ALIGN_START);
  gtk_widget_add_events(strip_, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(strip_, "button-press-event", G_CALLBACK(on_strip_press), this);

  strip_buttons_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(strip_), strip_buttons_);
  // The order of these three calls matters: set_traffic_light_inset places the buttons by their
  // index, close first.
  gtk_fixed_put(GTK_FIXED(strip_buttons_),
                traffic_light("ruvo-close", "Cerrar", G_CALLBACK(gtk_window_close), window_),
                0, 0);
  gtk_fixed_put(GTK_FIXED(strip_buttons_),
                traffic_light("ruvo-minimize", "Minimizar", G_CALLBACK(gtk_window_iconify),
                              window_),
                0, 0);
  gtk_fixed_put(GTK_FIXED(strip_buttons_),
                traffic_light("ruvo-maximize", "Maximizar", G_CALLBACK(toggle_maximize), window_),
                0, 0);
  // The buttons are shown here because the next line keeps a later show_all on the window out of
  // the strip; only set_title_bar_overlay then reveals it.
  gtk_widget_show_all(strip_buttons_);
  gtk_widget_set_no_show_all(strip_, TRUE);
}

Result<> WebWindow::set_title_bar_overlay(bool on) {
  if (!app_.title_bar_overlay_registered()) {
    return failure("the title-bar overlay service is not registered");
  }
  if (destroyed_) return failure("window " + label() + " was destroyed");
  // Asking for the present state changes nothing, so the title bar is not replaced needlessly.
  if (on == overlay_on_) return success();
  overlay_on_ = on;
  if (on) {
    // A title-bar widget that is never shown keeps the window's own frame without a bar.
    if (!hidden_title_bar_) {
      // The window holds its own reference, so this one keeps the widget alive for the next switch
      // when another title bar replaces it.
      hidden_title_bar_ = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
      gtk_widget_set_no_show_all(hidden_title_bar_.get(), TRUE);
    }
    gtk_window_set_titlebar(GTK_WINDOW(window_), hidden_title_bar_.get());
    gtk_widget_show(strip_);
    if (!overlay_script_added_) {
      // Turning the overlay off leaves the script in the content manager, so the flag prevents a
      // second copy when it is turned on again.
      overlay_script_added_ = true;
      WebKitUserScript* script = webkit_user_script_new(
          title_bar_overlay_js, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content_manager_.get(), script);
      webkit_user_script_unref(script);
    }
  } else {
    gtk_window_set_titlebar(GTK_WINDOW(window_),
                            settings_.decorations ? header_bar_.get() : nullptr);
    gtk_widget_hide(strip_);
  }
  return success();
}

// Places the buttons and sizes the strip around them. An inset of 12, 20 gives left 12 and top 20
// / 2 + 4 = 14, so the buttons start at 12, 32 and 52. The strip is then 24 + 40 + 14 = 78 wide,
// leaving 12 on the right as well, and 14 + 20 = 34 high. Fractions are cut off.
Result<> WebWindow::set_traffic_light_inset(double x, double y) {
  if (!app_.title_bar_overlay_registered()) {
    return failure("the title-bar overlay service is not registered");
  }
  if (destroyed_) return failure("window " + label() + " was destroyed");
  if (x < 0 || y < 0) return failure("the traffic-light inset must not be negative");
  const int left = static_cast<int>(x);
  const int top = static_cast<int>(y / 2 + 4);
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(strip_buttons_));
  int index = 0;
  for (GList* item = buttons; item; item = item->next, ++index) {
    gtk_fixed_move(GTK_FIXED(strip_buttons_), GTK_WIDGET(item->data),
                   left + index * button_spacing, top);
  }
  // Frees the list alone; the buttons belong to the container.
  g_list_free(buttons);
  gtk_widget_set_size_request(strip_, 2 * left + 2 * button_spacing + button_size,
                              button_size + static_cast<int>(y));
  return success();
}

gboolean WebWindow::on_strip_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // GDK sends the plain presses of a double click before this event, so a move may already have
  // been started by the branch below.
  if (event->type == GDK_2BUTTON_PRESS) {
    toggle_maximize(GTK_WINDOW(window->window_));
    return TRUE;
  }
  if (event->type == GDK_BUTTON_PRESS) {
    // The window manager takes over the drag from here; it needs the pointer in root coordinates
    // and the time of the press.
    gtk_window_begin_move_drag(GTK_WINDOW(window->window_), static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
  }
  return FALSE;
}

}  // namespace ruvo::gtk
