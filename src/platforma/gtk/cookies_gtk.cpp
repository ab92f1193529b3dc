/*
 * Implements SkladCookies over a WebKit website data manager. Reading converts every libsoup
 * cookie of its cookie manager into CookieSkladu, setting builds a SoupCookie and hands it to the
 * manager, and clearing wipes all website data. All three start asynchronous WebKit operations,
 * and only reads report back, through a heap-held callback owned by the completion handler. The
 * data manager pointer is stored as given; the store takes no reference on it.
 */
#include "platforma/gtk/cookies_gtk.hpp"

#include <memory>
#include <utility>

namespace platforma::gtk {

namespace {

// A null C string becomes nothing, so a cookie without a domain or path keeps that absence.
std::optional<std::string> text(const char* t) {
  if (!t) return std::nullopt;
  return std::string(t);
}

CookieSkladu cookie_z(SoupCookie* c) {
  CookieSkladu s;
  const char* meno = soup_cookie_get_name(c);
  const char* hodnota = soup_cookie_get_value(c);
  // A null name or value becomes the empty text.
  s.name = meno ? meno : "";
  s.value = hodnota ? hodnota : "";
  s.domain = text(soup_cookie_get_domain(c));
  s.path = text(soup_cookie_get_path(c));
  // A cookie with no expiry is a session cookie and leaves expires empty.
  if (GDateTime* t = soup_cookie_get_expires(c)) s.expires = g_date_time_to_unix(t);
  s.secure = soup_cookie_get_secure(c);
  s.http_only = soup_cookie_get_http_only(c);
  // Any other policy value leaves same_site empty.
  switch (soup_cookie_get_same_site_policy(c)) {
    case SOUP_SAME_SITE_POLICY_STRICT:
      s.same_site = "Strict";
      break;
    case SOUP_SAME_SITE_POLICY_LAX:
      s.same_site = "Lax";
      break;
    case SOUP_SAME_SITE_POLICY_NONE:
      s.same_site = "None";
      break;
  }
  return s;
}

class SkladGtk : public SkladCookies {
 public:
  explicit SkladGtk(WebKitWebsiteDataManager* data) : data_(data) {}

  void vsetky_citaj(std::function<void(std::optional<std::vector<CookieSkladu>>)> hotovo) override {
    using Hotovo = std::function<void(std::optional<std::vector<CookieSkladu>>)>;
    // The C callback carries only a pointer, so the callback moves to the heap; the completion
    // lambda takes ownership and frees it on every path.
    auto* f = new Hotovo(std::move(hotovo));
    webkit_cookie_manager_get_all_cookies(
        spravca(), nullptr,
        [](GObject* zdroj, GAsyncResult* r, gpointer d) {
          std::unique_ptr<Hotovo> f(static_cast<Hotovo*>(d));
          GError* chyba = nullptr;
          GList* zoznam = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(zdroj), r, &chyba);
          // A failed read answers nothing, which callers can tell apart from an empty store.
          if (chyba) {
            g_error_free(chyba);
            (*f)(std::nullopt);
            return;
          }
          std::vector<CookieSkladu> v;
          for (GList* i = zoznam; i; i = i->next) v.push_back(cookie_z(static_cast<SoupCookie*>(i->data)));
          // The list and each cookie are freed after copying.
          g_list_free_full(zoznam, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*f)(std::move(v));
        },
        f);
  }

  bool nastav(const CookieSkladu& s) override {
    // The store keeps every cookie under a domain.
    if (s.name.empty() || !s.domain || s.domain->empty()) return false;
    // A max age of -1 sets no expiry here; without a path, "/" is used.
    SoupCookie* c = soup_cookie_new(s.name.c_str(), s.value.c_str(), s.domain->c_str(),
                                    s.path ? s.path->c_str() : "/", -1);
    if (!c) return false;
    if (s.path) soup_cookie_set_path(c, s.path->c_str());
    if (s.expires) {
      GDateTime* t = g_date_time_new_from_unix_utc(*s.expires);
      // An expiry that GLib cannot represent frees the cookie and refuses it.
      if (!t) {
        soup_cookie_free(c);
        return false;
      }
      soup_cookie_set_expires(c, t);
      g_date_time_unref(t);
    }
    soup_cookie_set_secure(c, s.secure);
    soup_cookie_set_http_only(c, s.http_only);
    // The result of the add is not reported: true below means only that the request was started,
    // and errors are discarded.
    webkit_cookie_manager_add_cookie(
        spravca(), c, nullptr,
        [](GObject* zdroj, GAsyncResult* r, gpointer) {
          GError* chyba = nullptr;
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(zdroj), r, &chyba);
          if (chyba) g_error_free(chyba);
        },
        nullptr);
    soup_cookie_free(c);
    return true;
  }

  bool data_zmaz() override {
    // A timespan of 0 clears data of every age.
    webkit_website_data_manager_clear(
        data_, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* zdroj, GAsyncResult* r, gpointer) {
          GError* chyba = nullptr;
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(zdroj), r, &chyba);
          if (chyba) g_error_free(chyba);
        },
        nullptr);
    return true;
  }

 private:
  // The cookie manager is fetched from the data manager on every call.
  WebKitCookieManager* spravca() { return webkit_website_data_manager_get_cookie_manager(data_); }
  WebKitWebsiteDataManager* data_;
};

}  // namespace

std::unique_ptr<SkladCookies> sklad_cookies_vytvor(WebKitWebsiteDataManager* data) {
  return std::make_unique<SkladGtk>(data);
}

}  // namespace platforma::gtk
