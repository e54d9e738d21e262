// Owning references to GObjects: adopt a new reference, take one for a borrowed pointer, or
// sink a floating one.
#pragma once

#include <glib-object.h>

#include <utility>

namespace ruvo::gtk {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }

  // Takes over a reference that the caller owns (the result of a *_new call).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference to a borrowed pointer.
  static GObjectPtr take(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  // Owns a floating object (a new widget) by sinking its floating reference.
  static GObjectPtr sink(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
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
