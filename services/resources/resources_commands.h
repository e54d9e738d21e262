// The "resources" service: a page closes the native objects it made.
#pragma once

#include <functional>

#include "bridge/dispatch.h"
#include "bridge/page_args.h"
#include "bridge/resource_table.h"

namespace ruvo {

// The table of the window that made `call`; null when the call comes from no window the
// application knows.
using ResourceTableOf = std::function<ResourceTable*(const PageCall& call)>;

// The calling window's table, or the failure the page gets without one.
Result<ResourceTable*> calling_table(const ResourceTableOf& table_of, const PageCall& call);

// A command over the calling window's resources: reads its arguments, answers a JSON value or
// the failure's text. `call` tells which window called.
using TableCommand = std::function<Result<nlohmann::json>(ResourceTable& table, const PageArgs& args,
                                                          const PageCall& call)>;

// Registers `service`|`command` to run `run` on the calling window's table.
void add_table_command(CommandDispatch& dispatch, std::string_view service,
                       std::string_view command, const ResourceTableOf& table_of, TableCommand run);

// Registers "plugin:resources|close" ({rid} -> null).
void add_resources_commands(CommandDispatch& dispatch, ResourceTableOf table_of);

}  // namespace ruvo
