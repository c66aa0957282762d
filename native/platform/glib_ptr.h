// The one owning pointer for GLib, GIO, GTK and WebKit objects, strings and GErrors.
//
// Each type is released by the function GLib's own g_autoptr uses for it, so a type GLib knows no
// cleanup for does not compile. The GLib and GIO types are listed here; a file that owns a GTK or
// WebKit type adds it with FERN_GLIB_OWNED(Type) after including that library.
#pragma once

#include <memory>

#include <gio/gio.h>

namespace fern {

template <typename T>
struct GRelease;

#define FERN_GLIB_OWNED(Type)                                                    \
  template <>                                                                    \
  struct fern::GRelease<Type> {                                                  \
    void operator()(Type* p) const { glib_autoptr_clear_##Type(p); }             \
  }

template <typename T>
using GPtr = std::unique_ptr<T, GRelease<T>>;

// Text GLib allocated (g_strdup and friends).
template <>
struct GRelease<char> {
  void operator()(char* p) const { g_free(p); }
};
template <>
struct GRelease<unsigned char> {
  void operator()(unsigned char* p) const { g_free(p); }
};

// Takes a C out-parameter into a GPtr: `g_file_get_contents(path, &text, &len, GOut(error))`. The
// pointer is handed over when the full expression ends, so the next statement can test it.
template <typename T>
class GOut {
 public:
  explicit GOut(GPtr<T>& owner) : owner_(owner) {}
  ~GOut() { owner_.reset(raw_); }
  GOut(const GOut&) = delete;
  GOut& operator=(const GOut&) = delete;
  operator T**() { return &raw_; }

 private:
  GPtr<T>& owner_;
  T* raw_ = nullptr;
};

}  // namespace fern

FERN_GLIB_OWNED(GError);
FERN_GLIB_OWNED(GBytes);
FERN_GLIB_OWNED(GKeyFile);
FERN_GLIB_OWNED(GInputStream);
FERN_GLIB_OWNED(GDBusNodeInfo);
FERN_GLIB_OWNED(GDBusConnection);
