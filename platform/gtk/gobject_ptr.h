// Owning references to GObjects and to WebKit's reference-counted values, top-level windows that
// are destroyed with their owner, and signal handlers that live as long as their owner.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <concepts>
#include <utility>

namespace ruvo::gtk {

// How a RefPtr adds and drops a reference: GObjects share one pair of functions, WebKit's
// boxed values each have their own.
struct GObjectCounting {
  static void ref(gpointer object) { g_object_ref(object); }
  static void unref(gpointer object) { g_object_unref(object); }
};

template <typename T, typename Counting>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(const RefPtr& other) : object_(other.object_) {
    if (object_) Counting::ref(object_);
  }
  RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~RefPtr() {
    if (object_) Counting::unref(object_);
  }

  // Takes over a reference that the caller owns (the result of a *_new call).
  static RefPtr adopt(T* object) { return RefPtr(object); }
  // Adds a reference to a borrowed pointer.
  static RefPtr take(T* object) {
    if (object) Counting::ref(object);
    return RefPtr(object);
  }
  // Owns a floating object (a new widget) by sinking its floating reference.
  static RefPtr sink(T* object)
    requires std::same_as<Counting, GObjectCounting>
  {
    if (object) g_object_ref_sink(object);
    return RefPtr(object);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit RefPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

template <typename T>
using GObjectPtr = RefPtr<T, GObjectCounting>;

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

// A signal handler that stays connected exactly as long as this object: the owner of the
// handler's data holds it, so the handler never runs after its data is gone.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
      : instance_(GObjectPtr<GObject>::take(G_OBJECT(instance))),
        id_(g_signal_connect(instance, signal, handler, data)) {}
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
    window_ = GObjectPtr<GtkWidget>::take(window);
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

// Frees a GLib-allocated string on scope exit.
struct GCharPtr {
  gchar* text = nullptr;
  GCharPtr() = default;
  explicit GCharPtr(gchar* owned) : text(owned) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(text); }
  const char* get() const { return text; }
};

// Frees a GError on scope exit.
struct GErrorPtr {
  GError* error = nullptr;
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  const char* message() const { return error ? error->message : "unknown error"; }
  explicit operator bool() const { return error != nullptr; }
};

}  // namespace ruvo::gtk
