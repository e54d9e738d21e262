/*
 * Parses the built-in start URL, hands it to a builder and turns that into the visible window. The
 * navigation check and page scripts are registered before build(), so they are in place for the
 * first page. A failure on the way returns before show() is reached.
 */
#include "window/setup_window.h"

#include "config/build_settings.h"
#include "services/title_bar_overlay/title_bar_overlay.h"
#include "window/main_window.h"
#include "window/navigation.h"
#include "window/page/page_scripts.h"

namespace ruvo {

Result<> setup_window(App& app, NewWindowHandler on_new_window) {
  auto start_url = parse_url(build::START_URL);
  if (!start_url) return failure(std::string(invalid_url_text) + ": " + start_url.error());

  auto builder = app.window_builder(main_window_label, std::move(start_url).value());
  builder->title(std::string(window_title))
      .inner_size(window_width, window_height)
      .visible(false)
      .decorations(true)
      .center()
      .on_navigation([](std::string_view url) { return is_navigation_allowed(url); })
      .on_new_window(std::move(on_new_window))
      .initialization_script(std::string(page_scripts::outside_link()), true)
      .initialization_script(std::string(page_scripts::offline_screen()), true)
      .initialization_script(std::string(page_scripts::title_strip()), true);

  RUVO_TRY_VALUE(window, builder->build());
  // Both title-bar calls need the built window; making them before show() keeps the untreated bar
  // from appearing.
  RUVO_TRY(set_title_bar_overlay(*window, true));
  RUVO_TRY(set_traffic_light_inset(*window, traffic_light_x, traffic_light_y));
  return window->show();
}

}  // namespace ruvo
