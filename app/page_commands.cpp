/*
 * Answers the shell's two own page commands by exact name and leaves other calls to the caller.
 * Opening a URL is decoded, carried out and answered on the calling thread, while installing an
 * update moves the call to a blocking task that answers later.
 */
#include "app/page_commands.h"

#include "bridge/page_args.h"
#include "config/compiled_config.h"

namespace ruvo {
namespace {

Result<std::string> decode_url_argument(const nlohmann::json& args) {
  const PageArgs reader(args, open_external_url_command);
  // Null arguments pass this check and are then reported as a missing key, while an array, say, is
  // reported as a wrong type.
  if (!args.is_null() && !args.is_object()) {
    return reader.invalid("url", "invalid type: " + describe_json_type(args) + ", expected a map");
  }
  if (!reader.contains("url")) {
    return reader.invalid("url", "command open_external_url missing required key url");
  }
  const nlohmann::json& url = args["url"];
  if (!url.is_string()) {
    return reader.invalid("url", "invalid type: " + describe_json_type(url) + ", expected a string");
  }
  return url.get<std::string>();
}

void run_open_external_url(App& app, PageCall& call) {
  auto url = decode_url_argument(call.args);
  if (!url) {
    call.reply(Answer::failure(url.error()));
    return;
  }
  // The page gets success even when the scheme is not admitted and nothing opens.
  open_external_url(app, url.value());
  call.reply(Answer::success());
}

}  // namespace

// The call is moved into the task, so the caller must not use it afterwards, even though it is
// passed by reference.
void start_install_update(const AppHandle& app, PageCall& call, InstallPass pass) {
  // The pass may wait without bound (a stalled download, the password dialog), so it holds no
  // worker that an update check needs.
  app->runtime().spawn_blocking([app, call = std::move(call), pass = std::move(pass)]() mutable {
    auto outcome = pass(app);
    if (!outcome) call.reply(Answer::failure(outcome.error()));
    else if (outcome.value() == updates::InstallOutcome::nothing_offered) call.reply(Answer::success());
    // A successful installation is never answered: the program restarts.
    else call.reply.withhold();
  });
}

void open_external_url(App& app, const std::string& url) {
  if (config::link_schemes().admits(url)) app.open_with_default_handler(url);
}

bool handle_page_command(const AppHandle& app, PageCall& call) {
  if (call.command == install_update_command) {
    start_install_update(app, call, [](const AppHandle& handle) {
      return updates::install_update(handle);
    });
    return true;
  }
  if (call.command == open_external_url_command) {
    run_open_external_url(*app, call);
    return true;
  }
  return false;
}

}  // namespace ruvo
