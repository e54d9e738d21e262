// A page's message through the bridge: the call's number, its JSON, the permission check for the
// calling page and the services that take it, each argument read in every way a command reads
// one, and the answer's text. Input: the calling page's URL, a line break, the message.
#include <cstdint>
#include <string>

#include "bridge/bridge_message.h"
#include "bridge/page_args.h"
#include "config/compiled_config.h"
#include "fuzz_input.h"
#include "services/image/image_commands.h"
#include "services/page_menus/menu_commands.h"

namespace {

using namespace ruvo;

// Builds the dispatcher that the fuzz entry point sends its calls to, with the resource, image and
// menu commands registered on it. The dispatcher keeps references to the permissions and the
// frontend location inside `config`, so `config` must stay declared before it. The commands reach
// `table` through a captured `this`, so the object must not be copied or moved once built.
struct Services {
  AppConfig config = config::compiled_config().value();
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};
  ResourceTable table;

  Services() {
    // Whichever window calls, it gets the same table, so clearing that one table drops the objects
    // of earlier inputs.
    const ResourceTableOf table_of = [this](const PageCall&) { return &table; };
    add_resources_commands(dispatch, table_of);
    add_image_commands(dispatch, {.table_of = table_of,
                                  .decode = [](const auto&, std::uint32_t) -> Result<Image> {
                                    return failure("no decoder here");
                                  }});
    // Nothing is displayed: the result of the menu check stands in for showing it, here and in
    // `popup`.
    const auto shown = [](const std::string&, const std::shared_ptr<PageMenu>& menu) {
      return check_showable(*menu);
    };
    add_menu_commands(dispatch, {.table_of = table_of,
                                 .app_name = "Ruvo",
                                 .popup = [](const std::string&, const std::shared_ptr<PageMenu>& menu,
                                             std::optional<MenuPoint>) { return check_showable(*menu); },
                                 .set_as_app_menu = shown,
                                 .set_as_window_menu = shown});
  }
};

// Every reading of every key must give a value or the page's failure text, never throw.
void read_every_way(const nlohmann::json& args, std::string_view command) {
  const PageArgs reader(args, command);
  // These four are read even when the page sent no such key or `args` is not an object, which
  // covers the missing-key failures.
  std::vector<std::string> keys = {"rid", "url", "path", "items"};
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    const char* name = key.c_str();
    reader.has(name);
    const auto failed = [](const auto& result) { return !result ? 1 : 0; };
    const int failures = failed(reader.required(name)) + failed(reader.string(name)) +
                         failed(reader.optional_string(name)) + failed(reader.integer(name)) +
                         failed(reader.number(name)) + failed(reader.boolean(name)) +
                         failed(reader.string_list(name)) + failed(reader.path_list(name)) +
                         failed(reader.path(name));
    // A plain string passes the most readings, four of the nine: `required`, `string`,
    // `optional_string` and `path`. That leaves exactly five failures, while an integer passes
    // three and leaves six.
    fuzz::require(failures >= 5, "a value is read as at most one kind of thing");
    if (auto text = reader.string(name)) {
      fuzz::require(reader.optional_string(name).ok(), "a string is an optional string");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and never deleted, so later inputs skip the setup.
  static Services* const services = new Services();
  std::string_view rest = fuzz::text_of(data, size);
  const std::string page_url(fuzz::take_until(rest, '\n'));
  const std::string_view message = rest;

  const auto number = read_call_number(message);
  auto call = read_call(message);
  if (!call) return 0;
  read_every_way(call->args, call->command);

  services->table.clear();
  const Answer answer = fuzz::call_page(services->dispatch, call->command, call->args, page_url);
  fuzz::require(answer.ok || answer.value.is_string(), "a failure is answered as text");

  // A message without a readable number is answered under 0, so the answer's text is still
  // checked.
  const std::string text = answer_text(number ? number.value() : 0, answer);
  // With exceptions off, bad text gives a discarded value, which the next check reports.
  const auto reread = nlohmann::json::parse(text, nullptr, false);
  fuzz::require(!reread.is_discarded() && reread.is_object(), "an answer is JSON");
  return 0;
}
