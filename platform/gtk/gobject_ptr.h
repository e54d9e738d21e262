// Owning references to WebKit's reference-counted values, GDK's events, top-level windows that
// are destroyed with their owner, and signal handlers that live as long as their owner. GLib's
// own values and GObjects are held by the wrappers of base/glib_ptr.h.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "base/glib_ptr.h"

namespace ruvo::gtk {

struct ScriptMessageReplyCounting {
  static void ref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_ref(reply); }
  static void unref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }
};
using ScriptMessageReplyPtr = RefPtr<WebKitScriptMessageReply, ScriptMessageReplyCounting>;

struct UserScriptCounting {
  static void ref(WebKitUserScript* script) { webkit_user_script_ref(script); }
  static void unref(WebKitUserScript* script) { webkit_user_script_unref(script); }
};
using UserScriptPtr = RefPtr<WebKitUserScript, UserScriptCounting>;

struct GdkEventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

// A press of the pointer device now, on `window`, for a menu shown by a call rather than by an
// input event of ours: GTK needs an event for the device the menu grabs.
GdkEventPtr pointer_press(GdkWindow* window);

// A signal handler that stays connected exactly as long as this object: the owner of the
// handler's data holds it, so the handler never runs after its data is gone.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data,
                   GConnectFlags flags = GConnectFlags(0))
      : instance_(GObjectPtr<GObject>::add_ref(G_OBJECT(instance))),
        id_(g_signal_connect_data(instance, signal, handler, data, nullptr, flags)) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection other) noexcept {
    std::swap(instance_, other.instance_);
    std::swap(id_, other.id_);
    return *this;
  }
  ~SignalConnection() {
    // A disposed object has already dropped its handlers.
    if (id_ && g_signal_handler_is_connected(instance_.get(), id_)) {
      g_signal_handler_disconnect(instance_.get(), id_);
    }
  }

 private:
  GObjectPtr<GObject> instance_;
  gulong id_ = 0;
};

// Owns a top-level window. GTK keeps a top-level alive by a reference of its own until it is
// destroyed, so the owner destroys the window when it goes; a window that something else
// destroyed first (its close button) is simply let go of.
class TopLevelPtr {
 public:
  TopLevelPtr() = default;
  TopLevelPtr(const TopLevelPtr&) = delete;
  TopLevelPtr& operator=(const TopLevelPtr&) = delete;
  ~TopLevelPtr() { reset(); }

  // Destroys the window owned so far, if any, and owns `window` instead.
  void reset(GtkWidget* window = nullptr) {
    GObjectPtr<GtkWidget> previous = std::exchange(window_, {});
    on_destroy_ = {};
    if (previous) gtk_widget_destroy(previous.get());
    if (!window) return;
    window_ = GObjectPtr<GtkWidget>::add_ref(window);
    on_destroy_ = SignalConnection(window, "destroy", G_CALLBACK(forget), this);
  }

  // Null once the window has been destroyed.
  GtkWidget* widget() const { return window_.get(); }
  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
  explicit operator bool() const { return static_cast<bool>(window_); }

 private:
  static void forget(GtkWidget*, gpointer self) {
    auto* owner = static_cast<TopLevelPtr*>(self);
    owner->window_ = {};
    owner->on_destroy_ = {};
  }

  GObjectPtr<GtkWidget> window_;
  SignalConnection on_destroy_;
};

// The window that holds `widget`, or null while it is in none.
inline GtkWindow* window_of(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

}  // namespace ruvo::gtk
