/*
 * Geometry is restored while a window is being built and saved at exit or when a page asks. The
 * window hook, the exit handler and both page commands share one GeometryService through a
 * shared_ptr, so it lasts as long as any of them. Each GeometryPart enters its tracker in that
 * service's map once its window is restored and takes it out when destroyed. A save walks the map,
 * so it covers just the windows that exist at that moment.
 */
#include "services/window_geometry/window_geometry_service_gtk.h"

#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "base/app_folders.h"
#include "bridge/page_args.h"
#include "platform/app_config.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/window_parts.h"
#include "services/window/call_window_gtk.h"
#include "services/window_geometry/window_geometry_gtk.h"

namespace ruvo::gtk {
namespace {

// The store and the tracker of every window while it lasts.
struct GeometryService {
  GeometryStore store;
  // Keyed by window label. The pointers are not owned: each leads to the tracker_ member of a
  // GeometryPart, which must remove its entry before it goes.
  std::map<std::string, GeometryTracker*, std::less<>> trackers;

  // Saves the `aspects` of every window.
  Result<> save(std::uint32_t aspects) const {
    std::vector<std::pair<std::string, WindowGeometry>> current;
    for (const auto& [label, tracker] : trackers) current.emplace_back(label, tracker->current());
    return store.save(current, aspects);
  }
};

// Follows its window from the moment it is built, with the saved aspects but for its
// visibility applied; a saved visibility decides whether it is shown.
class GeometryPart final : public WindowPart {
 public:
  GeometryPart(const FrameSite& site, Placement& placement,
               std::shared_ptr<GeometryService> service)
      : service_(std::move(service)),
        label_(site.window.label()),
        tracker_(site.native, static_cast<int>(site.window.settings().width),
                 static_cast<int>(site.window.settings().height)) {
    // The visible bit is masked out, so this call does not show or hide a window still being
    // built; the choice is handed on through placement.shown below.
    const auto restored = service_->store.restore(
        site.native, label_, geometry_aspect::all & ~geometry_aspect::visible);
    // True only when a position was applied; saved geometry without one leaves x empty and
    // positioned false.
    placement.positioned = restored && restored->x;
    // When the store does not keep visibility, or nothing was saved for this label,
    // placement.shown keeps the value it came with.
    if (restored && service_->store.aspects() & geometry_aspect::visible) {
      placement.shown = restored->visible;
    }
    service_->trackers[label_] = &tracker_;
  }
  // The body runs before the members are destroyed, so the map entry is gone while tracker_ is
  // still alive and a save cannot meet a dangling pointer.
  ~GeometryPart() override { service_->trackers.erase(label_); }

 private:
  std::shared_ptr<GeometryService> service_;
  std::string label_;
  GeometryTracker tracker_;
};

Result<std::uint32_t> aspects_argument(const PageArgs& args) {
  RUVO_TRY_VALUE(flags, args.integer("flags"));
  // Checked before the cast, which would turn -1 into 4294967295, a value with every bit set. Zero
  // passes as the empty set.
  if (flags < 0 || flags > geometry_aspect::all) {
    return args.invalid("flags", "expected a set of window-state flags");
  }
  return static_cast<std::uint32_t>(flags);
}

void add_window_geometry_commands(CommandDispatch& dispatch, GtkApp& app,
                                  const std::shared_ptr<GeometryService>& service) {
  const std::string_view name = service_names::window_geometry;
  dispatch.add(name, "filename",
               [](PageCall call) { call.reply(Answer::success(std::string(geometry_file_name))); });
  dispatch.add(name, "save_window_state", [service](PageCall call) {
    auto aspects = aspects_argument(PageArgs(call.args, "save_window_state"));
    if (!aspects) return call.reply(Answer::failure(aspects.error()));
    // Saves every tracked window, not just the one whose page made the call.
    auto saved = service->save(aspects.value());
    call.reply(saved ? Answer::success() : Answer::failure(saved.error()));
  });
  dispatch.add(name, "restore_state", [&app, service](PageCall call) {
    const PageArgs args(call.args, "restore_state");
    if (auto label = args.required("label"); !label) {
      return call.reply(Answer::failure(label.error()));
    }
    auto aspects = aspects_argument(args);
    if (!aspects) return call.reply(Answer::failure(aspects.error()));
    with_window(app, call, "restore_state", [&](WebWindow& window, GtkWindow* native) {
      // The result is dropped, so a window with nothing saved also gets a success answer. Unlike
      // the restore at build time, the visible flag is passed on here when the page sets it.
      service->store.restore(native, window.label(), aspects.value());
      call.reply(Answer::success());
    });
  });
}

}  // namespace

void add_window_geometry_service(GtkApp& app, CommandDispatch& dispatch,
                                 const nlohmann::json& settings) {
  auto service = std::make_shared<GeometryService>(GeometryService{
      GeometryStore(geometry_file_path(user_folder(UserFolder::config), app.config().identifier),
                    aspects_from_settings(&settings)),
      {}});
  app.window_hooks().frame_parts.push_back([service](const FrameSite& site, Placement& placement) {
    return std::make_unique<GeometryPart>(site, placement, service);
  });
  // Every end of the event loop passes here: a quit, a restart, SIGTERM or SIGINT.
  app.at_exit([service] {
    // A failed save is only printed, so it does not stop the exit.
    if (auto saved = service->save(geometry_aspect::all); !saved) {
      std::cerr << "window state not saved: " << saved.error() << std::endl;
    }
  });
  add_window_geometry_commands(dispatch, app, service);
}

}  // namespace ruvo::gtk
