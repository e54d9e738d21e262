// Owning references to GObjects and GLib's reference-counted values, and GLib-allocated strings
// and errors freed on scope exit.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <concepts>
#include <utility>

namespace ruvo {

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
  static RefPtr add_ref(T* object) {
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

struct VariantCounting {
  static void ref(GVariant* value) { g_variant_ref(value); }
  static void unref(GVariant* value) { g_variant_unref(value); }
};
// Adopt a GVariant that the caller owns (a D-Bus reply); a floating one is sunk by whatever
// takes it first, so it is handed on rather than held.
using VariantPtr = RefPtr<GVariant, VariantCounting>;

struct KeyFileCounting {
  static void ref(GKeyFile* file) { g_key_file_ref(file); }
  static void unref(GKeyFile* file) { g_key_file_unref(file); }
};
using KeyFilePtr = RefPtr<GKeyFile, KeyFileCounting>;

// Frees a GLib-allocated string on scope exit.
struct GCharPtr {
  gchar* text = nullptr;
  GCharPtr() = default;
  explicit GCharPtr(gchar* owned) : text(owned) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(text); }
  const char* get() const { return text; }
  // For a function that returns a new string through its argument.
  gchar** out() { return &text; }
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

}  // namespace ruvo
