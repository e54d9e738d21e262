#include "services/webview/webview_commands_gtk.h"

#include "services/window/call_window_gtk.h"

namespace ruvo::gtk {
namespace {

using nlohmann::json;

constexpr std::string_view service = "webview";

// The view's top-left corner inside the window's content area, in logical units.
GdkPoint view_offset_in_content(WebWindow& window) {
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window.native_window()));
  int x = 0, y = 0;
  if (content) {
    gtk_widget_translate_coordinates(GTK_WIDGET(window.native_view()), content, 0, 0, &x, &y);
  }
  return {x, y};
}

}  // namespace

void add_webview_commands(CommandDispatch& dispatch, GtkApp& app) {
  dispatch.add(service, "get_all_webviews", [&app](PageCall call) {
    json webviews = json::array();
    for (WebWindow* window : app.web_windows()) {
      // Each window holds one webview, which carries the window's label.
      if (window->native_window()) {
        webviews.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
      }
    }
    call.reply(Answer::success(std::move(webviews)));
  });
  dispatch.add(service, "webview_position", [&app](PageCall call) {
    with_window(app, call, "webview_position", [&](WebWindow& window, GtkWindow* native) {
      const GdkPoint offset = view_offset_in_content(window);
      call.reply(Answer::success(
          point_json(long{offset.x} * scale_of(native), long{offset.y} * scale_of(native))));
    });
  });
  dispatch.add(service, "webview_size", [&app](PageCall call) {
    with_window(app, call, "webview_size", [&](WebWindow& window, GtkWindow* native) {
      GtkAllocation area;
      gtk_widget_get_allocation(GTK_WIDGET(window.native_view()), &area);
      call.reply(Answer::success(
          size_json(long{area.width} * scale_of(native), long{area.height} * scale_of(native))));
    });
  });
  // The inspector opens only in a view whose settings enable developer tools, which the
  // application's views do not; elsewhere the call changes nothing.
  dispatch.add(service, "internal_toggle_devtools", [&app](PageCall call) {
    with_window(app, call, "internal_toggle_devtools", [&](WebWindow& window, GtkWindow*) {
      WebKitWebView* view = window.native_view();
      if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        if (webkit_web_inspector_is_attached(inspector) ||
            webkit_web_inspector_get_web_view(inspector)) {
          webkit_web_inspector_close(inspector);
        } else {
          webkit_web_inspector_show(inspector);
        }
      }
      call.reply(Answer::success());
    });
  });
}

}  // namespace ruvo::gtk
