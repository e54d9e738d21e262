/*
 * Answers the pages' requests to open a URL, to show files in their folder and to open a local
 * path. Each handler checks the page's arguments first and calls the backend only when all of them
 * pass; the path request is refused whatever it holds. The fixed pattern list drives both the
 * check on a URL and the schemes given to the click script, so the two agree.
 */
#include "platform/url_opener.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "platform/url_opener_script.h"

namespace ruvo {
namespace {

constexpr std::string_view open_url_command = "open_url";
constexpr std::string_view reveal_command = "reveal_item_in_dir";

void open_url(const PermissionData& permissions, const OpenerBackend& backend, PageCall call,
              const std::vector<const GrantEntry*>& grants) {
  if (!call.args.is_object() || !call.args.contains("url")) {
    return call.reply(Answer::failure(
        invalid_args("url", open_url_command, "missing required key url")));
  }
  const nlohmann::json& url = call.args["url"];
  if (!url.is_string()) {
    return call.reply(Answer::failure(invalid_args("url", open_url_command, "expected a string")));
  }
  // A program named by the page would take the URL as it pleases; only the default handler does.
  if (call.args.contains("with") && !call.args["with"].is_null()) {
    return call.reply(Answer::failure(
        invalid_args("with", open_url_command, "only the system's default handler opens urls")));
  }
  const std::string& text = url.get_ref<const std::string&>();
  // The address must pass both the granted scope and the fixed patterns: a grant that allows
  // another scheme still ends in the refusal below.
  if (auto allowed = check_open_url_scope(permissions, grants, text); !allowed) {
    return call.reply(Answer::failure(allowed.error()));
  }
  if (!is_openable_url(text)) return call.reply(Answer::failure(open_url_refusal_text(text)));
  backend.open_url(text);
  call.reply(Answer::success());
}

// All or nothing: the first bad entry fails the whole request, so the backend never gets part of a
// list.
Result<std::vector<std::filesystem::path>> reveal_paths(const nlohmann::json& args) {
  const auto invalid = [](const std::string& key, const std::string& why) {
    return failure(invalid_args(key, reveal_command, why));
  };
  std::vector<std::string> texts;
  // A "paths" key wins over "path" when both are given, and a malformed "paths" is an error, not a
  // reason to fall back to "path".
  if (args.is_object() && args.contains("paths")) {
    if (!args["paths"].is_array() || args["paths"].empty()) {
      return invalid("paths", "expected a non-empty list of strings");
    }
    for (const nlohmann::json& item : args["paths"]) {
      if (!item.is_string()) return invalid("paths", "expected a non-empty list of strings");
      texts.push_back(item.get<std::string>());
    }
  } else if (args.is_object() && args.contains("path")) {
    if (!args["path"].is_string()) return invalid("path", "expected a string");
    texts.push_back(args["path"].get<std::string>());
  } else {
    return invalid("paths", "missing required key paths");
  }
  std::vector<std::filesystem::path> paths;
  for (const std::string& text : texts) {
    // System calls end a path at the NUL, so the file checked would not be the one that the full
    // text names.
    if (text.find('\0') != std::string::npos) {
      return failure("cannot reveal a path that holds a NUL character");
    }
    const std::filesystem::path path(text);
    // A relative path would depend on the program's working directory, which the page cannot know.
    if (!path.is_absolute()) return failure("cannot reveal the relative path " + text);
    std::error_code error;
    // The error-code overload does not throw; a path that cannot be examined, for want of access
    // for example, is reported as missing too.
    if (!std::filesystem::exists(path, error)) return failure("cannot reveal " + text + ": no such file");
    // Works on the text alone, without resolving symbolic links: /a/./b/../c becomes /a/c.
    paths.push_back(path.lexically_normal());
  }
  return paths;
}

void reveal(const OpenerBackend& backend, PageCall call) {
  auto paths = reveal_paths(call.args);
  if (!paths) return call.reply(Answer::failure(paths.error()));
  // The callback keeps its own copy of reply, so it can still answer if the backend finishes after
  // this function has returned and call is gone.
  backend.reveal(std::move(paths).value(), [reply = call.reply](Result<> revealed) {
    reply(revealed ? Answer::success() : Answer::failure(revealed.error()));
  });
}

}  // namespace

bool is_openable_url(std::string_view url) {
  return std::ranges::any_of(openable_url_patterns,
                             [url](std::string_view pattern) { return glob_match(pattern, url); });
}

std::vector<std::string> openable_url_schemes() {
  std::vector<std::string> schemes;
  for (const std::string_view pattern : openable_url_patterns) {
    schemes.emplace_back(pattern.substr(0, pattern.find(':') + 1));
  }
  return schemes;
}

// The script source must be a function expression, since it is called here with the scheme list as
// its one argument; dumping the list as JSON makes it a valid script literal.
std::string open_links_on_click_script() {
  return std::string(scripts::url_opener_click) + "(" +
         nlohmann::json(openable_url_schemes()).dump() + ");\n";
}

std::string open_path_refusal_text(std::string_view path) {
  return "Not allowed to open path " + std::string(path);
}

void add_opener_commands(CommandDispatch& dispatch, const PermissionData& permissions,
                         OpenerBackend backend) {
  // Both handlers share one backend. The permissions are held by reference instead, so they must
  // outlive the registered commands.
  const auto shared = std::make_shared<const OpenerBackend>(std::move(backend));
  dispatch.add_service_command(
      "plugin:opener|open_url",
      [&permissions, shared](PageCall call, const std::vector<const GrantEntry*>& grants) {
        open_url(permissions, *shared, std::move(call), grants);
      });
  dispatch.add_service_command("plugin:opener|reveal_item_in_dir",
                               [shared](PageCall call, const auto&) {
                                 reveal(*shared, std::move(call));
                               });
  // Opening local files is not something pages of this program may ask for.
  dispatch.add_service_command("plugin:opener|open_path", [](PageCall call, const auto&) {
    // A missing or non-string path is not an argument error here: the answer is the same refusal,
    // with no path named in it.
    const nlohmann::json* path = call.args.is_object() && call.args.contains("path")
                                     ? &call.args["path"]
                                     : nullptr;
    call.reply(Answer::failure(
        open_path_refusal_text(path && path->is_string() ? path->get<std::string>() : "")));
  });
}

}  // namespace ruvo
