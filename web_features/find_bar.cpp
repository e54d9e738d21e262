/*
 * Builds the find bar's widgets once, then lets signals drive the engine's find controller. Typing
 * reaches search(), which asks for a count and for highlights; the answers come back later as
 * signals that set the label and the entry's error style. Enter, the arrows and the entry's own
 * next and previous signals all meet in step(). The entry's text is the only copy of what is
 * searched for, and open_ decides whether Esc in the page and a finished load concern the bar.
 */
#include "web_features/find_bar.h"

#include <string>

#include "base/translation.h"

namespace ruvo::gtk {
namespace {

// Shared by counting and searching, so that the number shown and the highlights follow the same
// rules.
constexpr guint32 find_options =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// As many as a browser highlights: beyond it the count says "more than".
constexpr guint most_matches = 1000;

// Assistive tools get the name from here, since an icon button has no text of its own. A new GTK
// widget has a floating reference, which is sunk so that the bar holds its widgets itself.
GObjectPtr<GtkWidget> named(GtkWidget* widget, const char* name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
  return GObjectPtr<GtkWidget>::sink(widget);
}

GObjectPtr<GtkWidget> icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  return named(button, name);
}

// G_MAXUINT stands for more matches than the limit, so that text names the limit instead:
// untranslated, 0 gives "No matches", 1 gives "1 match" and G_MAXUINT gives "More than 1000
// matches".
std::string count_text(guint count) {
  if (count == 0) return tr("No matches");
  if (count == G_MAXUINT) {
    g_autofree gchar* text = g_strdup_printf(tr("More than %u matches"), most_matches);
    return text;
  }
  g_autofree gchar* text = g_strdup_printf(tr_plural("%u match", "%u matches", count), count);
  return text;
}

// Caps Lock is not in the default mask and the key is lowered, so Ctrl+F matches with Caps Lock
// on; Ctrl+Shift+F does not, as the held modifiers must be exactly `modifiers`. `key` has to be
// given in lower case.
bool is_key(const GdkEventKey* event, GdkModifierType modifiers, guint key) {
  const auto held = event->state & gtk_accelerator_get_default_mod_mask();
  return held == modifiers && gdk_keyval_to_lower(event->keyval) == key;
}

bool is_enter(guint key) {
  return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, GtkBox* bars_below)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  // The widgets must exist before connect() attaches handlers to them.
  build(bars_below);
  connect();
}

void FindBar::build(GtkBox* bars_below) {
  entry_ = named(gtk_search_entry_new(), tr("Find in page"));
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_.get()), tr("Find in page"));
  gtk_entry_set_width_chars(GTK_ENTRY(entry_.get()), 30);
  previous_ = icon_button("go-up-symbolic", tr("Previous match"));
  next_ = icon_button("go-down-symbolic", tr("Next match"));
  close_ = icon_button("window-close-symbolic", tr("Close search"));
  gtk_button_set_relief(GTK_BUTTON(close_.get()), GTK_RELIEF_NONE);
  count_ = GObjectPtr<GtkWidget>::sink(gtk_label_new(nullptr));
  gtk_style_context_add_class(gtk_widget_get_style_context(count_.get()), "dim-label");

  // The entry and its arrows read as one control, as in the desktop's own find bars.
  GtkWidget* search = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(search), "linked");
  gtk_container_add(GTK_CONTAINER(search), entry_.get());
  gtk_container_add(GTK_CONTAINER(search), previous_.get());
  gtk_container_add(GTK_CONTAINER(search), next_.get());

  bar_ = GObjectPtr<GtkWidget>::sink(gtk_action_bar_new());
  GtkActionBar* bar = GTK_ACTION_BAR(bar_.get());
  gtk_action_bar_pack_start(bar, search);
  gtk_action_bar_pack_start(bar, count_.get());
  gtk_action_bar_pack_end(bar, close_.get());
  // The children are shown now because open() shows the bar alone; this has to precede
  // no-show-all, which would make the call do nothing.
  gtk_widget_show_all(bar_.get());
  // Shown by Ctrl+F only; the action bar slides in and out.
  gtk_widget_set_no_show_all(bar_.get(), TRUE);
  gtk_widget_hide(bar_.get());
  gtk_box_pack_end(bars_below, bar_.get(), FALSE, FALSE, 0);
}

void FindBar::connect() {
  // Each handler gets this FindBar as its `self`. connections_ is the last member, so it is
  // destroyed before the widgets it refers to.
  auto on = [this](gpointer instance, const char* signal, GCallback handler,
                   GConnectFlags flags = GConnectFlags{}) {
    connections_.emplace_back(instance, signal, handler, this, flags);
  };
  // After the view's own handler: the page has had the key first and left it.
  on(view_, "key-press-event", G_CALLBACK(on_view_key), G_CONNECT_AFTER);
  on(view_, "load-changed", G_CALLBACK(on_load_changed));
  on(bar_.get(), "key-press-event", G_CALLBACK(on_bar_key));
  // Runs before the entry's own key handling, so a TRUE from on_entry_key keeps Enter from it.
  on(entry_.get(), "key-press-event", G_CALLBACK(on_entry_key));
  on(entry_.get(), "search-changed", G_CALLBACK(on_search_changed));
  on(entry_.get(), "stop-search", G_CALLBACK(on_stop_search));
  on(entry_.get(), "next-match", G_CALLBACK(on_next));
  on(entry_.get(), "previous-match", G_CALLBACK(on_previous));
  on(next_.get(), "clicked", G_CALLBACK(on_next));
  on(previous_.get(), "clicked", G_CALLBACK(on_previous));
  on(close_.get(), "clicked", G_CALLBACK(on_close));
  on(finder_, "counted-matches", G_CALLBACK(on_counted));
  on(finder_, "found-text", G_CALLBACK(on_found));
  on(finder_, "failed-to-find-text", G_CALLBACK(on_not_found));
}

void FindBar::open() {
  open_ = true;
  gtk_widget_show(bar_.get());
  gtk_widget_grab_focus(entry_.get());
  // Selecting the earlier text lets typing replace it, also when Ctrl+F is pressed in a bar
  // already open.
  gtk_editable_select_region(GTK_EDITABLE(entry_.get()), 0, -1);
}

void FindBar::close() {
  // Cleared at once, so that on_view_key no longer takes Esc from the page while the bar slides
  // out.
  open_ = false;
  gtk_widget_hide(bar_.get());
  webkit_find_controller_search_finish(finder_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
  // The mark of a failed search goes before the new answer arrives; on_not_found puts it back if
  // need be.
  gtk_style_context_remove_class(gtk_widget_get_style_context(entry_.get()), "error");
  if (!*text) {
    webkit_find_controller_search_finish(finder_);
    gtk_label_set_text(GTK_LABEL(count_.get()), "");
    return;
  }
  // Counting clears the page's highlights, so it goes before the search that makes them.
  webkit_find_controller_count_matches(finder_, text, find_options, most_matches);
  webkit_find_controller_search(finder_, text, find_options, most_matches);
}

void FindBar::step(bool forward) {
  if (!*gtk_entry_get_text(GTK_ENTRY(entry_.get()))) return;
  if (forward) webkit_find_controller_search_next(finder_);
  else webkit_find_controller_search_previous(finder_);
}

void FindBar::show_count(guint count) {
  gtk_label_set_text(GTK_LABEL(count_.get()), count_text(count).c_str());
}

gboolean FindBar::on_view_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (is_key(event, GDK_CONTROL_MASK, GDK_KEY_f)) {
    bar->open();
    return TRUE;
  }
  if (bar->open_ && is_key(event, GdkModifierType{}, GDK_KEY_Escape)) {
    bar->close();
    return TRUE;
  }
  return FALSE;
}

// Keys that the bar's controls leave, wherever the focus is in it.
gboolean FindBar::on_bar_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (is_key(event, GDK_CONTROL_MASK, GDK_KEY_f)) {
    bar->open();
    return TRUE;
  }
  if (is_key(event, GdkModifierType{}, GDK_KEY_Escape)) {
    bar->close();
    return TRUE;
  }
  return FALSE;
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  const auto held = event->state & gtk_accelerator_get_default_mod_mask();
  // Enter alone gives step(true) and Shift+Enter step(false); with Ctrl or Alt held the key is
  // left to the entry.
  if (is_enter(event->keyval) && (held == 0 || held == GDK_SHIFT_MASK)) {
    bar->step(held == 0);
    return TRUE;
  }
  return FALSE;
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

void FindBar::on_stop_search(GtkSearchEntry*, gpointer self) { static_cast<FindBar*>(self)->close(); }

// The sender is untyped because both the entry's signal and the button's click arrive here.
void FindBar::on_next(gpointer, gpointer self) { static_cast<FindBar*>(self)->step(true); }

void FindBar::on_previous(gpointer, gpointer self) { static_cast<FindBar*>(self)->step(false); }

void FindBar::on_close(GtkButton*, gpointer self) { static_cast<FindBar*>(self)->close(); }

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
  static_cast<FindBar*>(self)->show_count(count);
}

// The count that comes with this signal is ignored: the label is fed by counted-matches.
void FindBar::on_found(WebKitFindController*, guint, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  gtk_style_context_remove_class(gtk_widget_get_style_context(bar->entry_.get()), "error");
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar->entry_.get()), "error");
}

// A new document's matches are counted again, without moving it to the first of them.
void FindBar::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar->entry_.get()));
  // The earlier stages of a load are skipped, since the document may still be growing then.
  if (event != WEBKIT_LOAD_FINISHED || !bar->open_ || !*text) return;
  webkit_find_controller_count_matches(bar->finder_, text, find_options, most_matches);
}

}  // namespace ruvo::gtk
