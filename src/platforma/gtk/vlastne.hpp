// Ownership of what the GTK shell gets from or hands to C code: a reference
// to a GObject or a boxed value is released by its own function when its
// owner goes, and a C++ closure given to a C callback as its data is deleted
// here, once, after its one call or when the C side drops it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace platforma::gtk {

// How one reference is released: GObjects with g_object_unref, the boxed
// values with their own function.
template <class T>
inline void uvolni(T* p) {
  g_object_unref(p);
}
template <>
inline void uvolni(GError* p) {
  g_error_free(p);
}
template <>
inline void uvolni(char* p) {
  g_free(p);
}
template <>
inline void uvolni(WebKitUserScript* p) {
  webkit_user_script_unref(p);
}
template <>
inline void uvolni(WebKitScriptMessageReply* p) {
  webkit_script_message_reply_unref(p);
}
template <>
inline void uvolni(SoupCookie* p) {
  soup_cookie_free(p);
}
template <>
inline void uvolni(SoupMessageHeaders* p) {
  soup_message_headers_unref(p);
}
template <>
inline void uvolni(GDateTime* p) {
  g_date_time_unref(p);
}

template <class T>
struct Uvolnovac {
  void operator()(T* p) const noexcept {
    if (p) uvolni(p);
  }
};

// The owner of one reference.
template <class T>
using Vlastne = std::unique_ptr<T, Uvolnovac<T>>;

// Takes over a reference the caller holds already (a new object, a result
// whose ownership is transferred).
template <class T>
Vlastne<T> prevezmi(T* p) {
  return Vlastne<T>(p);
}

// Takes a reference of its own to a GObject that someone else holds; a
// floating reference (a new widget) is sunk.
template <class T>
Vlastne<T> pridrz(T* p) {
  return Vlastne<T>(p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr);
}

// A closure handed to C code that calls it any number of times and then
// drops it through a destroy notify (GSourceFunc with GDestroyNotify,
// keybinder's bindings).
template <class F>
struct Uzaver {
  static gpointer odovzdaj(F f) { return new F(std::move(f)); }
  static F& z(gpointer data) { return *static_cast<F*>(data); }
  static void znic(gpointer data) { delete static_cast<F*>(data); }
};

// Starts a GIO-style asynchronous operation: `zacni(callback, data)` begins
// it, and `hotovo(source, result)` runs at its one callback and is deleted
// after it.
template <class Zacni, class F>
void asynchronne(Zacni&& zacni, F hotovo) {
  using Z = std::decay_t<F>;
  zacni(
      +[](GObject* zdroj, GAsyncResult* vysledok, gpointer data) {
        std::unique_ptr<Z> f(static_cast<Z*>(data));
        (*f)(zdroj, vysledok);
      },
      static_cast<gpointer>(new Z(std::move(hotovo))));
}

}  // namespace platforma::gtk
