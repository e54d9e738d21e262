// The parts that the program adds to every window of the backend: the backend builds them with
// the window and destroys them before its view, and knows nothing of what they do.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::gtk {

class WebWindow;

class WindowPart {
 public:
  virtual ~WindowPart() = default;
};

// What a part is built on. The view is made first, then the window around it.
struct ViewSite {
  WebWindow& window;
  WebKitWebView* view;
  WebKitUserContentManager* content;
  // Bars packed here sit under the view and take their room from it, not covering the page.
  GtkBox* bars_below;
};

struct FrameSite {
  WebWindow& window;
  GtkWindow* native;
  GtkWidget* title_bar;  // the window's own title bar; null without decorations
  GtkOverlay* overlay;   // holds the view, for widgets drawn over it
  WebKitUserContentManager* content;
};

// How the window is first placed and shown, which a frame part may decide instead of the
// window's settings.
struct Placement {
  bool positioned = false;     // a position of the part's own: the window is not centred
  std::optional<bool> shown;   // shown or kept hidden, whatever the settings say
};

// Built with the view, before the window's own handlers and the first load.
using ViewPartMaker = std::function<std::unique_ptr<WindowPart>(const ViewSite& site)>;
// Built once the window holds the view, before it is placed and shown.
using FramePartMaker =
    std::function<std::unique_ptr<WindowPart>(const FrameSite& site, Placement& placement)>;

// What the program adds to every window, while the application starts.
struct WindowHooks {
  std::vector<std::string> page_scripts;  // at document start, in the top frame
  std::vector<ViewPartMaker> view_parts;
  std::vector<FramePartMaker> frame_parts;
};

}  // namespace ruvo::gtk
