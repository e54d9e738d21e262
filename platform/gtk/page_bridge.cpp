// The native half of the page bridge: scripts in, calls through the dispatch, answers out.
#include <jsc/jsc.h>

#include "platform/gtk/bridge_scripts.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"
#include "platform/bridge_message.h"

namespace ruvo::gtk {
namespace {

constexpr const char* handler_name = "ruvo";

// WebKit's reply slot of one call, with the page's number for it.
struct ReplySlot {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::uint64_t id;
  bool sent = false;

  // Main thread.
  void send(const std::string& text) {
    if (sent) return;
    sent = true;
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

gboolean release_slot(gpointer data) {
  auto* slot = static_cast<ReplySlot*>(data);
  // A call that no command answered still settles the page's promise.
  slot->send(answer_text(slot->id, Answer::failure(std::string(unanswered_call_text))));
  webkit_script_message_reply_unref(slot->reply);
  g_object_unref(slot->context);
  delete slot;
  return G_SOURCE_REMOVE;
}

// Owns a ReplySlot from any thread; WebKit objects are touched on the main thread only.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::uint64_t id)
      : slot_(new ReplySlot{webkit_script_message_reply_ref(reply),
                            JSC_CONTEXT(g_object_ref(context)), id}) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (g_main_context_is_owner(g_main_context_default())) release_slot(slot_);
    else g_idle_add(release_slot, slot_);
  }

  // Main thread.
  void send(const Answer& answer) { slot_->send(answer_text(slot_->id, answer)); }

 private:
  ReplySlot* slot_;
};

}  // namespace

void WebWindow::install_scripts() {
  WebKitUserContentManager* manager = content_manager_.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                         bridge_world);
  g_signal_connect(manager, "script-message-with-reply-received::ruvo", G_CALLBACK(on_call),
                   this);

  auto add = [manager](WebKitUserScript* script) {
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add(webkit_user_script_new_for_world(bridge_isolated_js, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world,
                                       nullptr, nullptr));
  add(webkit_user_script_new(bridge_page_js, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  for (const WindowSettings::Script& script : settings_.scripts) {
    if (script.source.empty()) continue;
    add(webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  }
}

void WebWindow::run_in_bridge_world(const std::string& source) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(webview_, source.c_str(), static_cast<gssize>(source.size()),
                                      bridge_world, nullptr, nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_call(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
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
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message),
                                                number.value());
  auto call_message = read_call(text);
  if (!call_message) {
    pending->send(Answer::failure(call_message.error()));
    return TRUE;
  }
  GtkApp& app = window->app_;
  Reply answer_slot([&app, pending](Answer answer) {
    if (g_main_context_is_owner(g_main_context_default())) {
      pending->send(answer);
      return;
    }
    app.run_on_main_thread(
        [pending, answer = std::move(answer)] { pending->send(answer); });
  });
  PageCall call{
      .command = std::move(call_message->command),
      .args = std::move(call_message->args),
      .window_label = window->label(),
      .webview_label = window->label(),
      // The origin of a call is the document that the main frame has committed, never
      // anything that the page sends.
      .page_url = window->committed_uri_,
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

}  // namespace ruvo::gtk
