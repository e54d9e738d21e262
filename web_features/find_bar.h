// Find in page: Ctrl+F, when the page leaves it, opens a bar under the view whose entry searches
// as the person types, case-insensitive and wrapping around; Enter and Shift+Enter (or the
// arrows) go to the next and previous match, the bar counts the matches, and Esc closes it,
// clears the highlights and gives the keys back to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class FindBar {
 public:
  // The bar is packed into `bars_below`, hidden until Ctrl+F.
  FindBar(WebKitWebView* view, GtkBox* bars_below);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

 private:
  void build(GtkBox* bars_below);
  void connect();
  void open();
  void close();
  void search();
  void step(bool forward);
  void show_count(guint count);

  static gboolean on_view_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_bar_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_search_changed(GtkSearchEntry*, gpointer self);
  static void on_stop_search(GtkSearchEntry*, gpointer self);
  static void on_next(gpointer, gpointer self);
  static void on_previous(gpointer, gpointer self);
  static void on_close(GtkButton*, gpointer self);
  static void on_counted(WebKitFindController*, guint count, gpointer self);
  static void on_found(WebKitFindController*, guint count, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  WebKitWebView* view_;
  WebKitFindController* finder_;  // the view's own, as long-lived as the view
  GObjectPtr<GtkWidget> bar_;
  GObjectPtr<GtkWidget> entry_;
  GObjectPtr<GtkWidget> previous_;
  GObjectPtr<GtkWidget> next_;
  GObjectPtr<GtkWidget> count_;
  GObjectPtr<GtkWidget> close_;
  // Apart from the bar's visibility, which lasts until it has slid out.
  bool open_ = false;
  std::vector<SignalConnection> connections_;
};

}  // namespace ruvo::gtk
