/*
 * Lets a page end or restart the program, replying to the call before the application is told to
 * act.
 */
#include "services/process/process_commands.h"

#include <cstdint>

#include "bridge/page_args.h"

namespace ruvo {

void add_process_commands(CommandDispatch& dispatch, App& app) {
  const std::string_view service = service_names::process;
  dispatch.add(service, "exit", [&app](PageCall call) {
    const PageArgs args(call.args, "exit");
    auto code = args.integer("code");
    if (!code) return call.reply(Answer::failure(code.error()));
    // Checked before the cast to int, which would change a larger number: 4294967296 would become
    // 0 and look like success.
    if (code.value() < INT32_MIN || code.value() > INT32_MAX) {
      return call.reply(Answer::failure(args.invalid("code", "expected an i32").text));
    }
    call.reply(Answer::success());
    app.exit(static_cast<int>(code.value()));
  });
  dispatch.add(service, "restart", [&app](PageCall call) {
    call.reply(Answer::success());
    app.restart({});
  });
}

}  // namespace ruvo
