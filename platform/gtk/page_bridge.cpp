#include "platform/gtk/page_bridge.h"

#include <jsc/jsc.h>

#include <memory>

#include "base/url.h"
#include "bridge/bridge_message.h"
#include "bridge/bridge_scripts.h"
#include "platform/gtk/compat.h"
#include "platform/gtk/gtk_app.h"

namespace ruvo::gtk {
namespace {

constexpr const char* handler_name = "ruvo";

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// WebKit's reply object of one call, with the page's number for it. Main thread only.
class ReplySlot {
 public:
  ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context, std::uint64_t id)
      : reply_(ScriptMessageReplyPtr::add_ref(reply)),
        context_(GObjectPtr<JSCContext>::add_ref(context)),
        id_(id) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  // A call that no command answered still settles the page's promise.
  ~ReplySlot() { send(Answer::failure(std::string(unanswered_call_text))); }

  void send(const Answer& answer) {
    if (sent_) return;
    sent_ = true;
    const std::string text = answer_text(id_, answer);
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  ScriptMessageReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  std::uint64_t id_;
  bool sent_ = false;
};

// Holds a ReplySlot from any thread; the slot is used and released on the main thread only.
class PendingReply {
 public:
  PendingReply(GtkApp& app, std::unique_ptr<ReplySlot> slot) : app_(app), slot_(std::move(slot)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (on_main_thread()) return;
    app_.run_on_main_thread(
        [slot = std::shared_ptr<ReplySlot>(std::move(slot_))]() mutable { slot.reset(); });
  }

  // Main thread.
  void send(const Answer& answer) { slot_->send(answer); }

 private:
  GtkApp& app_;
  std::unique_ptr<ReplySlot> slot_;
};

}  // namespace

PageBridge::PageBridge(GtkApp& app, std::string window_label, WebKitUserContentManager* manager,
                       WebKitWebView* view)
    : app_(app),
      window_label_(std::move(window_label)),
      view_(GObjectPtr<WebKitWebView>::add_ref(view)),
      call_received_(manager, "script-message-with-reply-received::ruvo", G_CALLBACK(on_call),
                     this),
      load_changed_(view, "load-changed", G_CALLBACK(on_load_changed), this),
      uri_changed_(view, "notify::uri", G_CALLBACK(on_uri_changed), this),
      web_process_terminated_(view, "web-process-terminated",
                              G_CALLBACK(on_web_process_terminated), this) {
  install_scripts(manager);
}

void PageBridge::install_scripts(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                         bridge_world);
  // The constants view string literals, so their text ends with a NUL.
  auto isolated = UserScriptPtr::adopt(webkit_user_script_new_for_world(
      bridge_scripts::isolated().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, isolated.get());
  auto page = UserScriptPtr::adopt(webkit_user_script_new(
      bridge_scripts::page().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, page.get());
}

void PageBridge::run_in_bridge_world(const std::string& source) {
  webkit_web_view_evaluate_javascript(view_.get(), source.c_str(),
                                      static_cast<gssize>(source.size()), bridge_world, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean PageBridge::on_call(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "a call is text");
    return TRUE;
  }
  GCharPtr raw(jsc_value_to_string(message));
  const std::string_view text = raw.get() ? raw.get() : "";
  auto number = read_call_number(text);
  if (!number) {
    webkit_script_message_reply_return_error_message(reply, number.error().c_str());
    return TRUE;
  }
  GtkApp& app = bridge->app_;
  auto pending = std::make_shared<PendingReply>(
      app, std::make_unique<ReplySlot>(reply, jsc_value_get_context(message), number.value()));
  auto call_message = read_call(text);
  if (!call_message) {
    pending->send(Answer::failure(call_message.error()));
    return TRUE;
  }
  Reply answer_slot([&app, pending](Answer answer) {
    if (on_main_thread()) {
      pending->send(answer);
      return;
    }
    app.run_on_main_thread([pending, answer = std::move(answer)] { pending->send(answer); });
  });
  PageCall call{
      .command = std::move(call_message->command),
      .args = std::move(call_message->args),
      .window_label = bridge->window_label_,
      .webview_label = bridge->window_label_,
      // The origin of a call is the document that the main frame has committed, never
      // anything that the page sends.
      .page_url = bridge->committed_uri_,
      .reply = std::move(answer_slot),
  };
  // Nothing thrown may cross back into WebKit; the page still gets its answer.
  try {
    app.dispatch(std::move(call));
  } catch (const std::exception& error) {
    pending->send(Answer::failure(error.what()));
  }
  return TRUE;
}

void PageBridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* bridge = static_cast<PageBridge*>(self);
  // The committed document is the one whose scripts can call from now on; the view's URI
  // already names a provisional load before that.
  const char* uri = webkit_web_view_get_uri(view);
  bridge->committed_uri_ = uri ? uri : "";
  bridge->app_.page_replaced(bridge->window_label_);
}

void PageBridge::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return;
  // Within the committed document (history changes, fragments) the origin stays; a change of
  // origin is a provisional load, which counts only once committed.
  auto next = parse_url(uri);
  auto current = parse_url(bridge->committed_uri_);
  if (!next || !current) return;
  if (next->scheme == current->scheme && next->host == current->host &&
      next->effective_port() == current->effective_port() && next->has_authority &&
      current->has_authority) {
    bridge->committed_uri_ = uri;
  }
}

// The document died with its process: nothing it made may wait for the next one to commit.
void PageBridge::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                           gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  bridge->app_.page_replaced(bridge->window_label_);
}

}  // namespace ruvo::gtk
