// Menus a page builds, one call after another, as a page's script makes them: every command of
// "plugin:menu|", images for icon items and closing of resources, each on a fresh window's
// table. Input: one call a line, "service|command" and its JSON arguments, at most 64 calls.
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/page_json.h"
#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "fuzz_input.h"
#include "services/image/image_commands.h"
#include "services/page_menus/menu_commands.h"

namespace {

using namespace ruvo;

constexpr int max_calls = 64;

// What drawing a menu takes: the refusal of one too large to show, else a walk of its entries.
Result<> draw(const std::shared_ptr<PageMenu>& menu) {
  RUVO_TRY(check_showable(*menu));
  fuzz::require(shown_entries(*menu, max_shown_entries) <= max_shown_entries,
                "a menu that may be shown is small enough to draw");
  fuzz::require(menu->depth() <= max_menu_depth, "a menu that may be shown nests within the bound");
  return success();
}

struct Services {
  AppConfig config = config::compiled_config().value();
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};
  std::unique_ptr<ResourceTable> table;

  Services() {
    const ResourceTableOf table_of = [this](const PageCall&) { return table.get(); };
    add_resources_commands(dispatch, table_of);
    add_image_commands(dispatch, {.table_of = table_of, .decode = {}});
    const auto placed = [](const std::string&, const std::shared_ptr<PageMenu>& menu) {
      return draw(menu);
    };
    add_menu_commands(dispatch, {.table_of = table_of,
                                 .app_name = "Ruvo",
                                 .popup = [](const std::string&, const std::shared_ptr<PageMenu>& menu,
                                             std::optional<MenuPoint>) { return draw(menu); },
                                 .set_as_app_menu = placed,
                                 .set_as_window_menu = placed});
  }
};

// Whatever the calls did, no open menu holds itself or nests deeper than the bound.
void check_open_menus(const ResourceTable& table) {
  for (const auto& [rid, resource] : table.objects()) {
    const auto* menu = dynamic_cast<const PageMenu*>(resource.get());
    if (!menu) continue;
    fuzz::require(menu->depth() + menu->levels_above() <= max_menu_depth,
                  "menus nest within the bound");
    for (const auto& item : menu->items) {
      fuzz::require(!item->reaches(*menu), "no menu holds itself");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Services* const services = new Services();
  services->table = std::make_unique<ResourceTable>();
  const std::string page_url = std::string(build::SERVICE_ORIGIN) + "/dashboard";

  std::string_view rest = fuzz::text_of(data, size);
  for (int calls = 0; !rest.empty() && calls < max_calls; ++calls) {
    std::string_view line = fuzz::take_until(rest, '\n');
    const std::string_view command = fuzz::take_until(line, ' ');
    auto args = parse_page_json(line.empty() ? "{}" : line);
    if (!args) continue;
    const Answer answer = fuzz::call_page(services->dispatch, "plugin:" + std::string(command),
                                          std::move(args).value(), page_url);
    fuzz::require(answer.ok || answer.value.is_string(), "a failure is answered as text");
    check_open_menus(*services->table);
  }
  services->table.reset();
  return 0;
}
