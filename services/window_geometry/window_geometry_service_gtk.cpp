#include "services/window_geometry/window_geometry_service_gtk.h"

#include <memory>
#include <string>

#include "base/app_folders.h"
#include "bridge/page_args.h"
#include "platform/app_config.h"
#include "services/window/call_window_gtk.h"
#include "services/window_geometry/window_geometry_gtk.h"

namespace ruvo::gtk {
namespace {

Result<std::uint32_t> aspects_argument(const PageArgs& args) {
  auto flags = args.integer("flags");
  if (!flags) return std::move(flags).take_error();
  if (flags.value() < 0 || flags.value() > geometry_aspect::all) {
    return args.invalid("flags", "expected a set of window-state flags");
  }
  return static_cast<std::uint32_t>(flags.value());
}

void add_window_geometry_commands(CommandDispatch& dispatch, GtkApp& app) {
  const std::string_view service = service_names::window_geometry;
  dispatch.add(service, "filename",
               [](PageCall call) { call.reply(Answer::success(std::string(geometry_file_name))); });
  dispatch.add(service, "save_window_state", [&app](PageCall call) {
    auto aspects = aspects_argument(PageArgs(call.args, "save_window_state"));
    if (!aspects) return call.reply(Answer::failure(aspects.error()));
    auto saved = app.save_geometry(aspects.value());
    call.reply(saved ? Answer::success() : Answer::failure(saved.error()));
  });
  dispatch.add(service, "restore_state", [&app](PageCall call) {
    const PageArgs args(call.args, "restore_state");
    if (auto label = args.required("label"); !label) {
      return call.reply(Answer::failure(label.error()));
    }
    auto aspects = aspects_argument(args);
    if (!aspects) return call.reply(Answer::failure(aspects.error()));
    with_window(app, call, "restore_state", [&](WebWindow& window, GtkWindow* native) {
      if (const GeometryStore* store = app.geometry_store()) {
        store->restore(native, window.label(), aspects.value());
      }
      call.reply(Answer::success());
    });
  });
}

}  // namespace

void add_window_geometry_service(GtkApp& app, CommandDispatch& dispatch,
                                 const nlohmann::json& settings) {
  app.set_geometry_store(std::make_unique<GeometryStore>(
      geometry_file_path(user_folder(UserFolder::config), app.config().identifier),
      aspects_from_settings(&settings)));
  add_window_geometry_commands(dispatch, app);
}

}  // namespace ruvo::gtk
