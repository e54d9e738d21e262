// The keys and the context menu a person expects of a page in a window: Ctrl+plus, Ctrl+minus
// and Ctrl+0 zoom (the level is remembered), Ctrl+P prints through the desktop's dialog, F5 and
// Ctrl+R reload the page unless the page takes them itself, and the context menu keeps editing,
// spelling and "copy link" but not the entries that would open or fetch a link outside the
// window's rules.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "web_features/remembered_choices.h"

namespace ruvo::gtk {

class PageKeys {
 public:
  // `reload`: what F5 and Ctrl+R do.
  PageKeys(WebKitWebView* view, const std::string& identifier, std::function<void()> reload);

 private:
  static gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer self);
  static gboolean on_key_left_by_page(GtkWidget* view, GdkEventKey* event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
  void zoom(int steps);
  void print();

  WebKitWebView* view_;
  RememberedChoices choices_;
  std::function<void()> reload_;
  GObjectPtr<WebKitPrintOperation> printing_;
  SignalConnection key_press_;
  SignalConnection key_left_by_page_;
  SignalConnection context_menu_;
};

}  // namespace ruvo::gtk
