/*
 * Checks what a page asks the opener to do and passes what is allowed to an OpenerBackend. A URL
 * must pass the granted scope and the LinkSchemes before the backend sees it; paths to reveal must
 * be absolute and exist. Refusals are answered to the page as failure texts, and open_path is
 * refused on every call. The backend is shared by the handlers, which outlive the registration.
 */
#include "services/opener/url_opener.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "bridge/page_args.h"
#include "services/opener/url_opener_script.h"

namespace ruvo {
namespace {

constexpr std::string_view service = "opener";

void open_url(const PermissionData& permissions, const OpenerBackend& backend,
              const LinkSchemes& schemes, PageCall call,
              const std::vector<const GrantEntry*>& grants) {
  const PageArgs args(call.args, "open_url");
  auto url = args.string("url");
  if (!url) return call.reply(Answer::failure(url.error()));
  // A program named by the page would take the URL as it pleases; only the default handler does.
  if (args.has("with")) {
    return call.reply(
        Answer::failure(args.invalid("with", "only the system's default handler opens urls").text));
  }
  // This check and the next must both pass: a grant cannot open a scheme that LinkSchemes leaves
  // out, and a listed scheme still needs a grant.
  if (auto allowed = check_open_url_scope(permissions, grants, url.value()); !allowed) {
    return call.reply(Answer::failure(allowed.error()));
  }
  if (!schemes.admits(url.value())) {
    return call.reply(Answer::failure(open_url_refusal_text(url.value())));
  }
  if (auto opened = backend.open_url(url.value()); !opened) {
    return call.reply(Answer::failure(opened.error()));
  }
  call.reply(Answer::success());
}

// Gathers the items from "paths", or from "path" when "paths" is absent. One bad item fails the
// whole call, so nothing is revealed in part.
Result<std::vector<std::filesystem::path>> reveal_paths(const nlohmann::json& call_args) {
  const PageArgs args(call_args, "reveal_item_in_dir");
  std::vector<std::string> texts;
  if (args.contains("paths")) {
    auto list = args.string_list("paths");
    // Refusing an empty list lets the backend rely on a first item.
    if (!list || list->empty()) return args.invalid("paths", "expected a non-empty list of strings");
    texts = std::move(list).value();
  } else if (args.contains("path")) {
    RUVO_TRY_VALUE(path, args.string("path"));
    texts.push_back(std::move(path));
  } else {
    return args.invalid("paths", "missing required key paths");
  }
  std::vector<std::filesystem::path> paths;
  for (const std::string& text : texts) {
    // C file calls stop at a NUL, so the file tested could differ from the path the page named.
    if (text.find('\0') != std::string::npos) {
      return failure("cannot reveal a path that holds a NUL character");
    }
    const std::filesystem::path path(text);
    if (!path.is_absolute()) return failure("cannot reveal the relative path " + text);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return failure("cannot reveal " + text + ": no such file");
    // Normalized by text alone, without following links: /a/./b/../c becomes /a/c.
    paths.push_back(path.lexically_normal());
  }
  return paths;
}

void reveal(const OpenerBackend& backend, PageCall call) {
  auto paths = reveal_paths(call.args);
  if (!paths) return call.reply(Answer::failure(paths.error()));
  // The backend may finish after this function has returned, so the callback keeps its own copy of
  // the reply.
  backend.reveal(std::move(paths).value(), [reply = call.reply](Result<> revealed) {
    reply(revealed ? Answer::success() : Answer::failure(revealed.error()));
  });
}

}  // namespace

std::string open_links_on_click_script(const LinkSchemes& schemes) {
  // Appends a call with two JSON lists as arguments. With the extra scheme afirma they are
  // ["mailto:","tel:","http:","https:","afirma:"] and ["afirma:"].
  return std::string(scripts::url_opener_click) + "(" + nlohmann::json(schemes.protocols()).dump() +
         ", " + nlohmann::json(schemes.extra_protocols()).dump() + ");\n";
}

std::string open_path_refusal_text(std::string_view path) {
  return "Not allowed to open path " + std::string(path);
}

std::string no_link_handler_text(std::string_view url) {
  // Keeps the colon: "tel:5" gives "tel:". Without a colon, npos + 1 wraps to 0 and the scheme is
  // empty.
  const std::string_view scheme = url.substr(0, url.find(':') + 1);
  return "Cannot open url " + std::string(url) + ": no program on this computer opens " +
         std::string(scheme) + " links";
}

// `permissions` is held by reference in the open_url handler, so it must outlive the dispatch's
// use of that handler; the backend and the schemes are owned by the handlers.
void add_opener_commands(CommandDispatch& dispatch, const PermissionData& permissions,
                         OpenerBackend backend, LinkSchemes schemes) {
  const auto shared = std::make_shared<const OpenerBackend>(std::move(backend));
  dispatch.add_scoped(
      service, "open_url",
      [&permissions, shared, schemes = std::move(schemes)](
          PageCall call, const std::vector<const GrantEntry*>& grants) {
        open_url(permissions, *shared, schemes, std::move(call), grants);
      });
  dispatch.add(service, "reveal_item_in_dir",
               [shared](PageCall call) { reveal(*shared, std::move(call)); });
  // Opening local files is not something pages of this program may ask for.
  dispatch.add(service, "open_path", [](PageCall call) {
    // The path is read just to name it in the refusal; when it is missing or malformed, the text
    // ends without one.
    auto path = PageArgs(call.args, "open_path").string("path");
    call.reply(Answer::failure(open_path_refusal_text(path ? path.value() : "")));
  });
}

}  // namespace ruvo
