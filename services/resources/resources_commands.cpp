/*
 * Turns functions on a ResourceTable into page commands: each call finds its caller's table, fails
 * when there is none, and otherwise replies with the function's result or error.
 */
#include "services/resources/resources_commands.h"

namespace ruvo {

Result<ResourceTable*> calling_table(const ResourceTableOf& table_of, const PageCall& call) {
  ResourceTable* table = table_of(call);
  if (!table) return failure("window " + call.window_label + " holds no native objects");
  return table;
}

void add_table_command(CommandDispatch& dispatch, std::string_view service,
                       std::string_view command, const ResourceTableOf& table_of, TableCommand run) {
  // The table is looked up on each call because it depends on the caller. The command name is
  // copied into a string, so the handler does not rely on the text behind the caller's view.
  dispatch.add(service, command,
               [table_of, run = std::move(run), command = std::string(command)](PageCall call) {
                 auto table = calling_table(table_of, call);
                 if (!table) return call.reply(Answer::failure(table.error()));
                 auto answer = run(*table.value(), PageArgs(call.args, command), call);
                 call.reply(answer ? Answer::success(std::move(answer).value())
                                   : Answer::failure(answer.error()));
               });
}

void add_resources_commands(CommandDispatch& dispatch, ResourceTableOf table_of) {
  add_table_command(dispatch, "resources", "close", table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<nlohmann::json> {
                      RUVO_TRY_VALUE(rid, args.integer("rid"));
                      RUVO_TRY(table.close(rid));
                      // Closing has nothing to report, so success answers null.
                      return nlohmann::json();
                    });
}

}  // namespace ruvo
