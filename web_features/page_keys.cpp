/*
 * Gives the page its zoom, print and reload keys and trims its context menu. The constructor
 * restores the saved zoom level, then connects two handlers to the same key event: one runs ahead
 * of the view and takes the zoom and print keys before the page sees them, the other runs behind
 * it and acts on reload keys the page did not use. A zoom change goes to the view and to the
 * remembered choices together, so the next start finds it.
 */
#include "web_features/page_keys.h"

#include <cstdlib>
#include <string>

#include "web_features/zoom_levels.h"

namespace ruvo::gtk {
namespace {

constexpr const char* zoom_group = "page";
constexpr const char* zoom_key = "zoom";

// Entries that would open a link in a new window or save a linked file from wherever it is.
bool leaves_the_window(WebKitContextMenuAction action) {
  // An action that is not listed falls to the default and stays in the menu.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return true;
    default:
      return false;
  }
}

}  // namespace

PageKeys::PageKeys(WebKitWebView* view, const std::string& identifier,
                   std::function<void()> reload)
    : view_(view), choices_(identifier), reload_(std::move(reload)) {
  if (auto saved = choices_.get(zoom_group, zoom_key)) {
    // The locale-independent parser matches how zoom() writes the number, so 1.25 reads back even
    // where the decimal sign is a comma. Text that is not a number gives 0 and is ignored; zero
    // steps return a saved level as it is, without moving it to a step.
    const double level = g_ascii_strtod(saved->c_str(), nullptr);
    if (level > 0) webkit_web_view_set_zoom_level(view, step_zoom_level(level, 0));
  }
  key_press_ = SignalConnection(view, "key-press-event", G_CALLBACK(on_key_press), this);
  // After the view's own handler, which hands every key to the page and stops it there; a key
  // the page leaves comes back to the view a second time and reaches this handler.
  key_left_by_page_ = SignalConnection(view, "key-press-event", G_CALLBACK(on_key_left_by_page),
                                       this, G_CONNECT_AFTER);
  context_menu_ = SignalConnection(view, "context-menu", G_CALLBACK(on_context_menu), this);
}

gboolean PageKeys::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* keys = static_cast<PageKeys*>(self);
  // The mask drops Caps Lock and Num Lock, which would otherwise defeat the exact comparison.
  // Shift is let through because many layouts need it to type a plus.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK && modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
    return FALSE;
  }
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      keys->zoom(1);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      keys->zoom(-1);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      keys->zoom(0);
      return TRUE;
    case GDK_KEY_p:
    case GDK_KEY_P:
      // Caps Lock also yields a capital P, so Shift is judged by the modifiers; Ctrl+Shift+P goes
      // on to the page.
      if (modifiers != GDK_CONTROL_MASK) return FALSE;
      keys->print();
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean PageKeys::on_key_left_by_page(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* keys = static_cast<PageKeys*>(self);
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool reload = (event->keyval == GDK_KEY_F5 && modifiers == 0) ||
                      (gdk_keyval_to_lower(event->keyval) == GDK_KEY_r &&
                       modifiers == GDK_CONTROL_MASK);
  if (!reload) return FALSE;
  keys->reload_();
  return TRUE;
}

void PageKeys::zoom(int steps) {
  // Zero means reset here, not "stay". From 1.0 one step up gives 1.1 and one down 0.9; at 5.0 a
  // step up leaves 5.0.
  const double level = steps == 0 ? default_zoom_level
                                  : step_zoom_level(webkit_web_view_get_zoom_level(view_), steps);
  webkit_web_view_set_zoom_level(view_, level);
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  choices_.set(zoom_group, zoom_key, g_ascii_dtostr(text, sizeof text, level));
}

void PageKeys::print() {
  // Kept until the next print: the page is printed after the dialog has returned.
  printing_ = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
  webkit_print_operation_run_dialog(printing_.get(), window_of(GTK_WIDGET(view_)));
}

gboolean PageKeys::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                   WebKitHitTestResult*, gpointer) {
  // Removing an entry changes the menu's own list, so the loop walks a copy of it. Only the copied
  // nodes are freed afterwards.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (leaves_the_window(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  // FALSE lets WebKit go on to show the trimmed menu; TRUE would suppress it.
  return FALSE;
}

}  // namespace ruvo::gtk
