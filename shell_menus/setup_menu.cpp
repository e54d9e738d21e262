/*
 * Assembles the application menu and the facts its About item shows. setup_menu asks
 * about_metadata for those facts, and about_metadata asks about_icon for the picture, so the image
 * is read once, while the menu is being built.
 */
#include "shell_menus/setup_menu.h"

#include <optional>

#include "config/build_settings.h"
#include "config/compiled_config.h"

namespace ruvo {
namespace {

// Any failure, from the directory to the decoding, leaves the panel with the application's
// own icon; nobody needs to hear of it.
std::optional<Image> about_icon(App& app) {
  auto directory = app.resource_dir();
  if (!directory) return std::nullopt;
  auto image = app.load_image(directory.value() / about_icon_path);
  if (!image) return std::nullopt;
  // Moves the image out of the result instead of copying it.
  return std::move(image).value();
}

}  // namespace

AboutMetadata about_metadata(App& app) {
  AboutMetadata metadata;
  metadata.name = std::string(config::product_name);
  // Read from the running application's configuration, whereas the name, publisher and website are
  // constants of the build.
  metadata.version = app.config().package.version.to_string();
  metadata.copyright = "Copyright \u00a9 " + std::string(build::APP_PUBLISHER);
  metadata.website = std::string(build::SERVICE_ORIGIN);
  metadata.website_label = std::string(build::SERVICE_HOST);
  metadata.icon = about_icon(app);
  return metadata;
}

Result<> setup_menu(App& app) {
  Submenu application_menu{std::string(config::product_name), true,
                           {MenuItem::about_item(about_metadata(app)),
                            MenuItem::separator(),
                            MenuItem::standard(MenuItemKind::hide),
                            MenuItem::standard(MenuItemKind::hide_others),
                            MenuItem::separator(),
                            MenuItem::standard(MenuItemKind::quit)}};
  // A failure to install the menu reaches the caller; a missing icon does not.
  return app.set_menu(MenuBar{{std::move(application_menu)}});
}

}  // namespace ruvo
