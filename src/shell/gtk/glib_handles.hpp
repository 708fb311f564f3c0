#pragma once

// Owning handles for the GLib, GTK and WebKit objects the window makes, so that each is
// released on every way out of a scope, an early return or an exception included.

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace kestrafin::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// A reference to a GObject (a widget that is not in a container, a chooser, a stream...).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
// Text or memory GLib hands over to be freed with g_free.
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace kestrafin::shell
